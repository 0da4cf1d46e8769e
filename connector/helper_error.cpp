#include "connector/helper_error.h"

#include "connector/connector.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace text = platform::text;

HelperError::HelperError(Case c, std::string path, platform::Sentence sentence)
    : std::runtime_error(sentence.text()),
      case_(c),
      path_(std::move(path)),
      sentence_(std::move(sentence)) {}

namespace {

// A path as a sentence shows it: it goes to a terminal or a window, so on
// one line of valid UTF-8.
platform::Sentence::Part shown(const std::string& path) { return {text::escaped(path)}; }

platform::Sentence::Part downloadPage() { return {std::string(Connector::downloadPage)}; }

}  // namespace

HelperError HelperError::missingHost(std::string hostPath) {
  platform::Sentence sentence{sentences::kMissingHost, {shown(hostPath), downloadPage()}};
  return HelperError(Case::missingHost, std::move(hostPath), std::move(sentence));
}

HelperError HelperError::translocated(std::string hostPath) {
  platform::Sentence sentence{sentences::kTranslocated, {shown(hostPath)}};
  return HelperError(Case::translocated, std::move(hostPath), std::move(sentence));
}

HelperError HelperError::untrustedCopy(platform::Bundle::Refusal why, std::string path) {
  using Refusal = platform::Bundle::Refusal;
  platform::Sentence sentence;
  switch (why) {
    case Refusal::none:
    case Refusal::unknownPath:
      sentence = {sentences::kUnknownPath, {}};
      break;
    case Refusal::notABundle:
      sentence = {sentences::kNotABundle, {shown(path), downloadPage()}};
      break;
    case Refusal::changeable:
      sentence = {sentences::kChangeable, {shown(path)}};
      break;
    case Refusal::changeableByList:
      sentence = {sentences::kChangeableByList, {shown(path)}};
      break;
    case Refusal::groupUnlisted:
      sentence = {sentences::kGroupUnlisted, {shown(path)}};
      break;
    case Refusal::unexaminable:
      sentence = {sentences::kUnexaminable, {shown(path)}};
      break;
  }
  return HelperError(Case::untrustedCopy, std::move(path), std::move(sentence));
}

HelperError HelperError::sharedFolder(std::string folder) {
  platform::Sentence sentence{sentences::kSharedFolder, {shown(folder)}};
  return HelperError(Case::sharedFolder, std::move(folder), std::move(sentence));
}

HelperError HelperError::relativeHost(std::string hostPath) {
  platform::Sentence sentence{sentences::kRelativeHost, {shown(hostPath)}};
  return HelperError(Case::relativeHost, std::move(hostPath), std::move(sentence));
}

HelperError HelperError::foreignHome(std::string home, const std::string& owner,
                                     const std::string& user) {
  platform::Sentence sentence{sentences::kForeignHome,
                              {shown(home), {text::toValidUtf8(owner)}, {text::toValidUtf8(user)}}};
  return HelperError(Case::foreignHome, std::move(home), std::move(sentence));
}

}  // namespace tessavin
