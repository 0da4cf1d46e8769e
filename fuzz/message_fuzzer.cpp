// Arbitrary bytes on the host's standard input, as a broken or hostile caller
// could send them: framing, parsing and answering must end cleanly, and every
// reply must be one whole message of valid JSON within the size limit.
//
// The first input byte sets how many bytes each read delivers (1 to 256), so
// that messages arrive split at every possible place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check.h"
#include "fuzz_home.h"
#include "host/native_host.h"
#include "host/native_messaging.h"

namespace {

using namespace tessavin;

class Source : public host::ByteSource {
 public:
  Source(const char* data, std::size_t size, std::size_t step)
      : data_(data), size_(size), step_(step) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, step_, size_ - at_});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const char* data_;
  std::size_t size_, step_, at_ = 0;
};

class Sink : public host::ByteSink {
 public:
  bool write(std::string_view bytes) override {
    out.append(bytes);
    return true;
  }
  std::string out;
};

using tessavin::fuzz::check;

struct World {
  fuzz::FuzzHome home;
  World() {
    const host::Setup setup =
        host::setupFor({{"HOME", home.path()}}, platform::Bundle(home / "no bundle"));
    fuzz::FuzzHome::write(setup.vaultCandidates[1], "encrypted vault bytes");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size == 0) return 0;
  std::size_t step = static_cast<std::size_t>(data[0]) + 1;
  const host::Setup setup =
      host::setupFor({{"HOME", world.home.path()}}, platform::Bundle(world.home / "no bundle"));
  Source in(reinterpret_cast<const char*>(data) + 1, size - 1, step);
  Sink out;
  int status = host::run(setup, {"chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/"}, in, out);
  check(status == 0 || status == 1, "the host ends with 0 or 1");

  // Every reply is one whole frame holding a JSON object.
  std::size_t at = 0;
  while (at < out.out.size()) {
    check(out.out.size() - at >= 4, "a whole length prefix");
    std::uint32_t length = 0;
    std::memcpy(&length, out.out.data() + at, 4);
    check(length <= host::maxMessageSize, "replies within the limit");
    check(out.out.size() - at - 4 >= length, "a whole body");
    auto reply = nlohmann::json::parse(out.out.substr(at + 4, length), nullptr, false);
    check(!reply.is_discarded() && reply.is_object() && reply.contains("type"),
          "a JSON object with a type");
    at += 4 + length;
  }
  return 0;
}
