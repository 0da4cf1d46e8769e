#include "host/native_host.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "connector/build_config.h"
#include "connector/json_limited.h"
#include "connector/platform/files.h"
#include "connector/platform/io.h"

namespace tessavin::host {

namespace {

using nlohmann::json;

constexpr std::string_view kChromiumOriginPrefix = "chrome-extension://";

bool sendError(ByteSink& out, std::string_view code, std::string_view message) {
  return writeMessage(out, json{{"type", "error"}, {"code", code}, {"message", message}});
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0xf]);
  }
  return text;
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// One vaultChunk message, framed, built in a buffer that is kept from chunk
// to chunk. The text is what the JSON writer makes of the message (keys in
// sorted order, base64 needing no escapes), without going through it.
class ChunkFrame {
 public:
  // Room for the largest frame at once: growing by one digit of the index
  // would otherwise double the buffer.
  ChunkFrame() {
    bytes_.reserve(sizeof(std::uint32_t) + head.size() + 4 * ((vaultChunkSize + 2) / 3) +
                   middle.size() + maxIndexDigits + tail.size() + 1);
  }

  std::string_view encode(long long index, const unsigned char* data, std::size_t size) {
    char number[maxIndexDigits];
    char* numberEnd = std::to_chars(number, number + sizeof number, index).ptr;
    const auto numberSize = static_cast<std::size_t>(numberEnd - number);
    const std::size_t encoded = 4 * ((size + 2) / 3);
    const std::size_t body = head.size() + encoded + middle.size() + numberSize + tail.size();

    bytes_.resize(sizeof(std::uint32_t) + body + 1);  // the encoder ends with a NUL
    char* at = bytes_.data();
    const auto length = static_cast<std::uint32_t>(body);
    std::memcpy(at, &length, sizeof length);
    at += sizeof length;
    at = std::copy(head.begin(), head.end(), at);
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(at), data, static_cast<int>(size));
    at += encoded;
    at = std::copy(middle.begin(), middle.end(), at);
    at = std::copy(number, numberEnd, at);
    at = std::copy(tail.begin(), tail.end(), at);
    return {bytes_.data(), static_cast<std::size_t>(at - bytes_.data())};
  }

 private:
  static constexpr std::string_view head = "{\"data\":\"";
  static constexpr std::string_view middle = "\",\"index\":";
  static constexpr std::string_view tail = ",\"type\":\"vaultChunk\"}";
  static constexpr std::size_t maxIndexDigits = 20;
  std::string bytes_;
};

bool sendFileFailure(ByteSink& out, const std::string& action, const std::string& path, int code) {
  if (code == ENOENT) return sendError(out, "vaultMissing", "No vault file was found.");
  return sendError(out, "vaultBlocked", platform::describeFailure(action, path, code));
}

// Whether nothing shows a change between two looks at one open file: its
// size, its time stamps, and its link count (0 once it was replaced or
// removed).
bool unchanged(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Streams the file at `path` as chunk messages and the closing vaultEnd. Only
// one chunk is held at a time. A failure part way is reported after the
// chunks already sent; the caller must then drop them. The password manager
// may rewrite or replace the file meanwhile: unless it looks the same after
// the last read as before the first and exactly its size was read, the bytes
// sent may mix two versions, or be an old one, and are not vouched for.
bool sendVaultFile(const Connector& connector, ByteSink& out, const std::string& path) {
  auto opened = connector.fileSystem().openRegularFile(path);
  if (!opened) {
    if (opened.code() == ENOENT) return sendError(out, "vaultMissing", "No vault file was found.");
    return sendError(out, "vaultBlocked", opened.failure().sentence);
  }
  const platform::UniqueFd file = std::move(opened.value());
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return sendFileFailure(out, "read", path, errno);
  const auto size = static_cast<unsigned long long>(before.st_size);
  if (size > maxVaultSize)
    return sendError(out, "vaultTooLarge",
                     "The vault is larger than the " + std::to_string(maxVaultSize >> 30) +
                         " GiB the host hands out.");

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    return sendError(out, "vaultBlocked", "The vault could not be hashed.");

  std::vector<unsigned char> chunk(vaultChunkSize);
  ChunkFrame frame;
  unsigned long long total = 0;
  for (long long index = 0;; ++index) {
    long n = platform::readFull(file.get(), chunk.data(), chunk.size());
    if (n < 0) return sendFileFailure(out, "read", path, errno);
    if (n == 0) break;
    const auto filled = static_cast<std::size_t>(n);
    total += filled;
    if (total > size) break;  // it grew
    EVP_DigestUpdate(digest.get(), chunk.data(), filled);
    if (!out.write(frame.encode(index, chunk.data(), filled))) return false;
    if (filled < chunk.size()) break;
  }

  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return sendFileFailure(out, "read", path, errno);
  if (total != size || !unchanged(before, after))
    return sendError(out, "vaultChanged",
                     "The vault changed while it was being sent; ask for it again.");

  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int sumSize = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &sumSize);
  return writeMessage(out,
                      json{{"type", "vaultEnd"}, {"size", total}, {"sha256", hex(sum, sumSize)}});
}

bool sendVault(const Connector& connector, ByteSink& out) {
  Connector::VaultState state = connector.checkVault();
  switch (state.vaultCase()) {
    case Connector::VaultState::Case::found:
      return sendVaultFile(connector, out, state.text());
    case Connector::VaultState::Case::blocked:
      return sendError(out, "vaultBlocked", state.text());
    case Connector::VaultState::Case::missing:
      break;
  }
  return sendError(out, "vaultMissing", "No vault file was found.");
}

}  // namespace

std::optional<Caller> callerFromArguments(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args[0];
  if (first.compare(0, kChromiumOriginPrefix.size(), kChromiumOriginPrefix) == 0) {
    std::string id = first.substr(kChromiumOriginPrefix.size());
    if (id.size() < 2 || id.back() != '/') return std::nullopt;
    id.pop_back();
    if (id.find('/') != std::string::npos) return std::nullopt;
    return Caller{Connector::Kind::chromium, id};
  }
  if (args.size() >= 2 && !args[1].empty()) return Caller{Connector::Kind::firefox, args[1]};
  return std::nullopt;
}

bool isAllowed(const Caller& caller, const Connector& connector) {
  if (caller.kind == Connector::Kind::firefox) return caller.id == Connector::firefoxExtensionId;
  const auto& ids = connector.chromiumIds();
  return std::find(ids.begin(), ids.end(), caller.id) != ids.end();
}

platform::Bundle bundleOfHost(const std::string& executablePath) {
  return platform::Bundle::holding(executablePath, platform::Bundle::kHelpersFolder);
}

bool answer(const Connector& connector, std::string_view request, ByteSink& out) {
  // The JSON reader stops at a NUL byte, so a request with one would be
  // taken for the text before it; a NUL is never valid JSON.
  // Parsing a deeply nested text costs memory in proportion to its depth.
  if (!jsonNestsAtMost(request, maxRequestDepth))
    return sendError(out, "badRequest", "The request is nested too deeply.");
  json message = request.find('\0') == std::string_view::npos ? json::parse(request, nullptr, false)
                                                              : json(json::value_t::discarded);
  if (message.is_discarded()) return sendError(out, "badRequest", "The request is not valid JSON.");
  if (!message.is_object())
    return sendError(out, "badRequest", "The request is not a JSON object.");
  auto type = message.find("type");
  if (type == message.end() || !type->is_string())
    return sendError(out, "badRequest", "The request has no \"type\" text.");

  const std::string& name = type->get_ref<const std::string&>();
  if (name == "hello")
    return writeMessage(out, json{{"type", "hello"}, {"version", TESSAVIN_VERSION}});
  if (name == "getVault") return sendVault(connector, out);
  // The type is not echoed: it could be as long as the request itself.
  return sendError(out, "badRequest", "The request type is not known.");
}

int run(const Connector& connector, const std::vector<std::string>& args, ByteSource& in,
        ByteSink& out) {
  auto caller = callerFromArguments(args);
  if (!caller || !isAllowed(*caller, connector)) {
    if (sendError(out, "forbidden",
                  "This extension is not allowed to use the Tessavin vault bridge."))
      in.discardUntilEnd(refusalGrace);
    return 1;
  }
  for (;;) {
    Frame frame = readFrame(in);
    switch (frame.status) {
      case Frame::Status::end:
        return 0;
      case Frame::Status::truncated:
        sendError(out, "badRequest", "The input ended inside a message.");
        return 1;
      case Frame::Status::tooLarge:
        sendError(out, "badRequest",
                  "The request declares " + std::to_string(frame.declaredSize) +
                      " bytes; at most 1048576 are accepted.");
        return 1;
      case Frame::Status::message: {
        bool answered = false;
        try {
          answered = answer(connector, frame.body, out);
        } catch (const std::bad_alloc&) {
          answered =
              sendError(out, "badRequest", "The host ran out of memory reading the request.");
        }
        if (!answered) return 1;
        break;
      }
    }
  }
}

}  // namespace tessavin::host
