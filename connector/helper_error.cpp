#include "connector/helper_error.h"

#include "connector/connector.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace text = platform::text;

HelperError::HelperError(Case c, std::string path, const std::string& description)
    : std::runtime_error(description), case_(c), path_(std::move(path)) {}

HelperError HelperError::missingHost(std::string hostPath) {
  // The path goes to a terminal or a window: keep the sentence valid UTF-8.
  std::string description =
      "The browser connector is missing from this copy of Tessavin Browser Helper (" +
      text::toValidUtf8(hostPath) + "). Download it again from " +
      std::string(Connector::downloadPage) + ".";
  return HelperError(Case::missingHost, std::move(hostPath), description);
}

HelperError HelperError::translocated(std::string hostPath) {
  std::string description =
      "Tessavin Browser Helper is running from a temporary copy that macOS made (" +
      text::toValidUtf8(hostPath) + "): move it to the Applications folder and open it from there.";
  return HelperError(Case::translocated, std::move(hostPath), description);
}

namespace {

std::string quotedPath(const std::string& path) {
  return "\xE2\x80\x9C" + text::toValidUtf8(path) + "\xE2\x80\x9D";
}

constexpr const char* kMoveIt = "move the helper to a folder of your own, then connect again.";

}  // namespace

HelperError HelperError::untrustedCopy(platform::Bundle::Refusal why, std::string path) {
  using Refusal = platform::Bundle::Refusal;
  std::string description;
  switch (why) {
    case Refusal::none:
    case Refusal::unknownPath:
      description =
          "Tessavin Browser Helper cannot learn where its own program lies (its file was "
          "replaced or removed after it started, or the system does not say), so it uses no "
          "browser connector; start it again from its application bundle.";
      break;
    case Refusal::notABundle:
      description =
          "This copy of Tessavin Browser Helper lies outside its application bundle, in " +
          quotedPath(path) + ", so it has no browser connector; download it again from " +
          std::string(Connector::downloadPage) + ".";
      break;
    case Refusal::changeable:
      description =
          "Tessavin Browser Helper does not trust its browser connector, because other users can "
          "change " +
          quotedPath(path) + "; " + kMoveIt;
      break;
    case Refusal::unexaminable:
      description = "Tessavin Browser Helper does not trust its browser connector, because " +
                    quotedPath(path) + " could not be examined; " + kMoveIt;
      break;
  }
  return HelperError(Case::untrustedCopy, std::move(path), description);
}

HelperError HelperError::sharedFolder(std::string folder) {
  std::string description =
      "Tessavin Browser Helper lies inside " + quotedPath(folder) +
      ", which other users may write to, so once this copy is gone another user could put a "
      "program where the browsers would start the connector; " +
      kMoveIt;
  return HelperError(Case::sharedFolder, std::move(folder), description);
}

HelperError HelperError::relativeHost(std::string hostPath) {
  std::string description = "The browser connector " + quotedPath(hostPath) +
                            " is not named by an absolute path, so no browser could start it; set "
                            "TESSAVIN_HELPER_HOST to its full path, then connect again.";
  return HelperError(Case::relativeHost, std::move(hostPath), description);
}

}  // namespace tessavin
