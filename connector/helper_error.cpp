#include "connector/helper_error.h"

#include <cstring>

#include "connector/build_config.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace text = platform::text;

HelperError::HelperError(Case c, int code, std::string path, Sentence sentence)
    : case_(c),
      code_(code),
      path_(std::move(path)),
      sentence_(std::move(sentence)),
      text_(sentence_.text()) {}

namespace {

// A path as a sentence shows it: it goes to a terminal or a window, so on
// one line of valid UTF-8.
Sentence::Part shown(const std::string& path) { return {text::escaped(path)}; }

Sentence::Part downloadPage() { return {std::string(TESSAVIN_DOWNLOAD_PAGE)}; }

Sentence::Part phrase(const char* frame) { return {Sentence{frame, {}}}; }

}  // namespace

Sentence trustFinding(const platform::PathTrust& trust) {
  using Verdict = platform::PathTrust::Verdict;
  const char* frame = sentences::kUnexaminable;
  switch (trust.verdict) {
    case Verdict::changeable:
      frame = sentences::kOthersCanChange;
      break;
    case Verdict::changeableByList:
      frame = sentences::kListLetsOthersChange;
      break;
    case Verdict::groupUnlisted:
      frame = sentences::kGroupUnlisted;
      break;
    case Verdict::trusted:
    case Verdict::unexaminable:
      break;
  }
  return {frame, {shown(trust.culprit)}};
}

HelperError HelperError::missingHost(std::string hostPath) {
  Sentence sentence{sentences::kMissingHost, {shown(hostPath), downloadPage()}};
  return HelperError(Case::missingHost, 0, std::move(hostPath), std::move(sentence));
}

HelperError HelperError::translocated(std::string hostPath) {
  Sentence sentence{sentences::kTranslocated, {shown(hostPath)}};
  return HelperError(Case::translocated, 0, std::move(hostPath), std::move(sentence));
}

HelperError HelperError::untrustedCopy(platform::Bundle::Refusal why, std::string path) {
  using Refusal = platform::Bundle::Refusal;
  Sentence sentence{sentences::kUnknownPath, {}};
  switch (why) {
    case Refusal::none:
    case Refusal::unknownPath:
      break;
    case Refusal::notABundle:
      sentence = {sentences::kNotABundle, {shown(path), downloadPage()}};
      break;
    case Refusal::untrusted:
      // What the rule found is not known here: all that can be said is that
      // the place could not be vouched for.
      return untrustedCopy(
          platform::PathTrust{platform::PathTrust::Verdict::unexaminable, path, ""});
  }
  return HelperError(Case::untrustedCopy, 0, std::move(path), std::move(sentence));
}

HelperError HelperError::untrustedCopy(const platform::PathTrust& found) {
  Sentence sentence{sentences::kUntrustedCopy, {Sentence::Part(trustFinding(found))}};
  return HelperError(Case::untrustedCopy, 0, found.culprit, std::move(sentence));
}

HelperError HelperError::sharedFolder(std::string folder) {
  Sentence sentence{sentences::kSharedFolder, {shown(folder)}};
  return HelperError(Case::sharedFolder, 0, std::move(folder), std::move(sentence));
}

HelperError HelperError::relativeHost(std::string hostPath) {
  Sentence sentence{sentences::kRelativeHost, {shown(hostPath)}};
  return HelperError(Case::relativeHost, 0, std::move(hostPath), std::move(sentence));
}

HelperError HelperError::foreignHome(std::string home, const std::string& owner,
                                     const std::string& user) {
  Sentence sentence{sentences::kForeignHome,
                    {shown(home), {text::toValidUtf8(owner)}, {text::toValidUtf8(user)}}};
  return HelperError(Case::foreignHome, 0, std::move(home), std::move(sentence));
}

HelperError HelperError::foreignFolder(std::string folder, const std::string& owner,
                                       const std::string& user) {
  Sentence sentence{sentences::kForeignFolder,
                    {shown(folder), {text::toValidUtf8(owner)}, {text::toValidUtf8(user)}}};
  return HelperError(Case::foreignFolder, 0, std::move(folder), std::move(sentence));
}

HelperError HelperError::unusableFolder(std::string folder, Sentence why) {
  Sentence sentence{sentences::kUnusableFolder, {shown(folder), Sentence::Part(std::move(why))}};
  return HelperError(Case::unusableFolder, 0, std::move(folder), std::move(sentence));
}

HelperError HelperError::fileFailure(const platform::Failure& failure) {
  using Action = platform::Failure::Action;
  using Reason = platform::Failure::Reason;
  Case c = Case::couldNotOpen;
  const char* frame = sentences::kCouldNotOpen;
  switch (failure.action()) {
    case Action::open:
      break;
    case Action::read:
      c = Case::couldNotRead;
      frame = sentences::kCouldNotRead;
      break;
    case Action::save:
      c = Case::couldNotSave;
      frame = sentences::kCouldNotSave;
      break;
    case Action::remove:
      c = Case::couldNotRemove;
      frame = sentences::kCouldNotRemove;
      break;
    case Action::createFolder:
      c = Case::couldNotCreateFolder;
      frame = sentences::kCouldNotCreateFolder;
      break;
  }
  Sentence::Part reason = std::string(std::strerror(failure.code()));
  switch (failure.reason()) {
    case Reason::system:
      break;
    case Reason::changedMeanwhile:
      reason = phrase(sentences::kChangedMeanwhile);
      break;
    case Reason::notRegular:
      reason = phrase(sentences::kNotRegular);
      break;
  }
  Sentence sentence{frame, {shown(failure.path()), std::move(reason)}};
  return HelperError(c, failure.code(), failure.path(), std::move(sentence));
}

HelperError HelperError::manifestNotText(const std::string& browserName,
                                         const std::string& hostPath) {
  Sentence sentence{sentences::kManifestNotText,
                    {{text::toValidUtf8(browserName)}, shown(hostPath)}};
  return HelperError(Case::manifestNotText, 0, hostPath, std::move(sentence));
}

HelperError HelperError::manifestTooLarge(const std::string& browserName, std::size_t extraIds,
                                          std::size_t limitMiB) {
  Sentence sentence{
      sentences::kManifestTooLarge,
      {{text::toValidUtf8(browserName)}, {std::to_string(extraIds)}, {std::to_string(limitMiB)}}};
  return HelperError(Case::manifestTooLarge, 0, "", std::move(sentence));
}

}  // namespace tessavin
