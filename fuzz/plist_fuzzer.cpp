// Arbitrary bytes as a bundle's Info.plist (XML or binary), read the way
// every program reads it: the extra Chromium IDs of a connector built over
// that bundle, and the manifest it would write with them. Nothing may crash,
// leak, hang or grow without bound; what comes out is valid UTF-8, and stops
// the manifest from being written only when it would be too large to read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "connector/connector.h"
#include "connector/manifest.h"
#include "connector/manifest_file.h"
#include "connector/platform/property_list.h"
#include "connector/platform/text.h"
#include "fuzz_home.h"

namespace {

using tessavin::Connector;
using tessavin::fuzz::FuzzHome;

using tessavin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzHome home;
  static const std::string root = home / "Helper.app";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzHome::write(root + "/Contents/Info.plist", input);
  const auto direct = tessavin::platform::plist::stringArray(input, "TSExtraChromiumExtensionIDs");
  for (const std::string_view key :
       {"TSExtraChromiumExtensionIDs", "NativeMessagingUserLevelHosts"})
    if (!tessavin::platform::plist::xmlMayHold(input, key))
      check(!tessavin::platform::plist::xmlValue(input, key),
            "a document said not to hold the key does not");

  const tessavin::platform::Bundle bundle(root);
  auto extras = bundle.stringArray("TSExtraChromiumExtensionIDs");
  check(extras == direct, "the bundle reads what the reader reads");
  if (extras) {
    for (const std::string& id : *extras)
      check(tessavin::platform::text::isValidUtf8(id) && id.find('\0') == std::string::npos,
            "extras are valid UTF-8 without NUL");
  }
  const Connector c({{"HOME", home / "home"}, {"TESSAVIN_HELPER_HOST", "/h"}}, bundle);
  check(c.chromiumIds().size() >= 2 && c.chromiumIds()[0] == Connector::builtInChromiumIds[0] &&
            c.chromiumIds()[1] == Connector::builtInChromiumIds[1],
        "the built-in IDs come first");
  check(c.chromiumIds().size() <= 2 + (extras ? extras->size() : 0), "no more IDs than entries");
  // Throws only for a manifest larger than is read back (a text that is not
  // UTF-8 the reader never gives), and JSON writes a byte as at most six.
  try {
    (void)manifestData(c, c.browsers()[0]);
  } catch (const tessavin::HelperError&) {
    std::size_t most = 1024;
    for (const std::string& id : c.chromiumIds()) most += 6 * id.size() + 32;
    check(most > tessavin::kManifestSizeLimit, "only a manifest too large is refused");
  }
  return 0;
}
