// Arbitrary bytes as a browser's manifest, read by everything that reads one:
// the manifest reader, the state test of both kinds of browser, repair and
// disconnecting. None may crash, leak, hang or overflow the stack.
//
// An input may start with setting lines, each ended by a line feed: one
// that starts with the byte 0x01 names the host of the connector under test,
// one that starts with 0x02 names its home folder (a folder of that name in
// the scratch space: slashes and NULs are dropped). Texts that are not UTF-8
// or are too long for a file name are welcome. The rest is the manifest.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "connector/connector.h"
#include "connector/disconnect.h"
#include "connector/manifest_file.h"
#include "connector/repair.h"
#include "connector/state.h"
#include "connector/vault.h"
#include "fuzz_home.h"

namespace {

using tessavin::Connector;
using tessavin::fuzz::FuzzHome;

constexpr std::string_view kDefaultHost =
    "/Applications/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";

using tessavin::fuzz::check;

struct World {
  FuzzHome home;
  std::string presentHost =
      home / "This Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
  World() {
    FuzzHome::write(presentHost, "#!/bin/sh\n");
    ::chmod(presentHost.c_str(), 0755);
    const Connector c = connector(presentHost);
    for (const auto& b : c.browsers()) std::filesystem::create_directories(b.dataDirs.front());
  }
  Connector connector(const std::string& host) const {
    return Connector({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", host}},
                     tessavin::platform::Bundle(home / "no bundle"));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::error_code ignored;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string host(kDefaultHost), home = world.home.path();
  while (!input.empty() && (input.front() == '\x01' || input.front() == '\x02')) {
    const char kind = input.front();
    auto end = input.find('\n');
    std::string value(
        input.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (kind == '\x01') {
      host = value;
    } else {
      std::erase_if(value, [](char ch) { return ch == '/' || ch == '\0'; });
      home = world.home / ("homes/h" + value);
    }
  }
  if (host.empty()) host = kDefaultHost;

  const Connector c(tessavin::platform::Environment{{"HOME", home}, {"TESSAVIN_HELPER_HOST", host}},
                    tessavin::platform::Bundle(world.home / "no bundle"));
  const auto& chrome = c.browsers()[0];
  const auto& firefox = c.browsers()[4];
  for (const auto* b : {&chrome, &firefox}) {
    // An odd home may not be creatable (a name too long): then there is
    // simply nothing to read.
    if (home != world.home.path())
      std::filesystem::create_directories(b->dataDirs.front(), ignored);
    FuzzHome::write(c.manifestURL(*b), input, home == world.home.path());
  }

  auto object = tessavin::readManifestObject(c.manifestURL(chrome));
  if (object) check(object->is_object(), "the reader gives objects only");
  for (const auto* b : {&chrome, &firefox}) {
    Connector::State s = state(c, *b);
    if (s.stateCase() == Connector::State::Case::notInstalled) {
      check(home != world.home.path(), "the browsers of the scratch home are installed");
      continue;
    }
    if (s.stateCase() == Connector::State::Case::off)
      check(!object, "off only when there is no object");
    else
      check(object.has_value(), "a state beyond off needs an object");
    if (s.stateCase() == Connector::State::Case::otherHost)
      check(s.path() == tessavin::manifestPathMember(*object),
            "otherHost carries the manifest's path");
  }

  // Repair by a copy whose host is present, then disconnecting by both.
  repairMoved(world.connector(world.presentHost));
  disconnectAll(c);
  disconnectAll(world.connector(world.presentHost));
  checkVault(c);
  if (home != world.home.path()) std::filesystem::remove_all(world.home / "homes", ignored);
  return 0;
}
