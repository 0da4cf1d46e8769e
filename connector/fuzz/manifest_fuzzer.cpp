// Arbitrary bytes as a browser's manifest, read by everything that reads one:
// the manifest reader, the state test of both kinds of browser, repair and
// disconnecting. None may crash, leak, hang or overflow the stack.
//
// An input that starts with the byte 0x01 carries a host path first: the
// bytes up to the first line feed name the host of the connector under test
// (text that is not UTF-8 included); the rest is the manifest.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connector/connector.h"
#include "connector/fuzz/fuzz_home.h"
#include "connector/manifest_file.h"

namespace {

using tessavin::Connector;
using tessavin::fuzz::FuzzHome;

constexpr std::string_view kDefaultHost =
    "/Applications/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

struct World {
  FuzzHome home;
  std::string presentHost = home / "This Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
  World() {
    FuzzHome::write(presentHost, "#!/bin/sh\n");
    ::chmod(presentHost.c_str(), 0755);
    for (const auto& b : Connector::browsers)
      std::filesystem::create_directories(home / ("Library/Application Support/" + b.dataDir));
  }
  Connector connector(const std::string& host) const {
    return Connector({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", host}},
                     tessavin::platform::Bundle(home / "no bundle"));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string host(kDefaultHost);
  if (!input.empty() && input.front() == '\x01') {
    auto end = input.find('\n');
    host = std::string(input.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  if (host.empty()) host = kDefaultHost;

  const Connector c = world.connector(host);
  const auto& chrome = Connector::browsers[0];
  const auto& firefox = Connector::browsers[4];
  for (const auto* b : {&chrome, &firefox}) FuzzHome::write(c.manifestURL(*b), input);

  auto object = tessavin::readManifestObject(c.manifestURL(chrome));
  if (object) check(object->is_object(), "the reader gives objects only");
  for (const auto* b : {&chrome, &firefox}) {
    Connector::State s = c.state(*b);
    if (s.stateCase() == Connector::State::Case::off) check(!object, "off only when there is no object");
    else check(object.has_value(), "a state beyond off needs an object");
    if (s.stateCase() == Connector::State::Case::otherHost)
      check(s.path() == tessavin::manifestPathMember(*object), "otherHost carries the manifest's path");
  }

  // Repair by a copy whose host is present, then disconnecting by both.
  world.connector(world.presentHost).repairMoved();
  c.disconnectAll();
  world.connector(world.presentHost).disconnectAll();
  return 0;
}
