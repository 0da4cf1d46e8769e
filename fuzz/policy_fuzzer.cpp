// Arbitrary bytes as a browser's policy file: as JSON in a managed policy
// folder, and as a managed preferences property list. Nothing may crash,
// leak, hang or grow without bound, and a block always names the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "connector/connector.h"
#include "connector/platform/property_list.h"
#include "connector/policy.h"
#include "fuzz_home.h"

using tessavin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tessavin::fuzz::FuzzHome home;
  static const std::string folder = home / "managed";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto& files = *tessavin::platform::posixFileSystem();
  const std::string hostName(tessavin::Connector::hostName);

  tessavin::fuzz::FuzzHome::write(folder + "/policy.json", input);
  const auto fromFolder = tessavin::readPolicyFolder(files, folder);
  check(fromFolder.size() == 1 && fromFolder[0].policies == tessavin::policiesFromJson(input),
        "the folder's one file reads as its text");
  if (auto block = tessavin::policyBlock(fromFolder, hostName))
    check(block->file == folder + "/policy.json", "a block names its file");

  const std::string plist = home / "managed.plist";
  tessavin::fuzz::FuzzHome::write(plist, input);
  const auto fromPlist = tessavin::readManagedPreferences(files, {&plist, 1});
  check(fromPlist.size() == 1, "a readable list is one source");
  const auto& policies = fromPlist[0].policies;
  check(policies.userLevelHosts ==
            tessavin::platform::plist::boolean(input, "NativeMessagingUserLevelHosts"),
        "the boolean is the reader's");
  if (auto block = tessavin::policyBlock(fromPlist, hostName))
    check(block->file == plist, "a block names its file");
  return 0;
}
