// The application bundle: a folder laid out as "<root>/Contents/...", with
// the information property list at "<root>/Contents/Info.plist".
#ifndef TESSAVIN_CONNECTOR_PLATFORM_BUNDLE_H
#define TESSAVIN_CONNECTOR_PLATFORM_BUNDLE_H

#include <optional>
#include <string>
#include <vector>

namespace tessavin::platform {

class Bundle {
 public:
  // The bundle whose root is `root` (no trailing slash needed or kept).
  explicit Bundle(std::string root);

  // The bundle of the running program: the executable's real path, links
  // resolved; if it lies in "<root>/Contents/MacOS/" the root is <root>,
  // otherwise the executable's own folder.
  static Bundle main();
  // The bundle whose executable (or helper) lies at `executableRealPath`,
  // by the same rule as main().
  static Bundle containing(const std::string& executableRealPath);

  const std::string& root() const { return root_; }
  std::string infoPlistPath() const;

  // The key's value when the property list (XML or binary) holds an array
  // whose every element is a string; std::nullopt for a missing, unreadable
  // or malformed list, an absent key or a value of any other type.
  std::optional<std::vector<std::string>> stringArray(
      const std::string& key) const;

 private:
  std::string root_;
};

// The running executable's real path (links resolved), or "" if the system
// cannot tell.
std::string executablePath();

}  // namespace tessavin::platform

#endif
