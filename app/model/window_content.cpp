#include "app/model/window_content.h"

#include <utility>

#include "connector/platform/text.h"

namespace tessavin::app {

namespace {

// A path as the command line shows it: on one line, no control character.
std::string shownPath(const std::string& path) { return platform::text::escaped(path); }

// A folder of the user's as a row names it: shown as every path is, with `~`
// for the home, as the user wrote it in the folders file.
std::string shownFolder(const std::string& path, const std::string& home) {
  if (!home.empty() && home != "/" && path.size() > home.size() && path.starts_with(home) &&
      path[home.size()] == '/')
    return "~" + shownPath(path.substr(home.size()));
  return shownPath(path);
}

// Says a fixed sentence of the window.
class Words {
 public:
  Words(const HelperModel& model, const HelperModel::Translation& translate)
      : model_(model), translate_(translate) {}
  std::string operator()(const char* frame, std::vector<Sentence::Part> parts = {}) const {
    return (*this)(Sentence{frame, std::move(parts)});
  }
  std::string operator()(const Sentence& sentence) const {
    return translate_ ? translate_(sentence) : model_.translated(sentence);
  }

 private:
  const HelperModel& model_;
  const HelperModel::Translation& translate_;
};

Indicator vaultIndicator(const HelperModel& model, const Words& say) {
  switch (model.vault().vaultCase()) {
    case Connector::VaultState::Case::found:
      return {{say(sentences::kFound), Tone::accent}, true};
    case Connector::VaultState::Case::blocked:
      // Only macOS asks the user to allow access; elsewhere a refusal is the
      // file's permissions.
      return {
          {say(model.connector().layout() == platform::Layout::macos ? sentences::kMacBlocked
                                                                     : sentences::kSystemRefused),
           Tone::warning},
          false};
    case Connector::VaultState::Case::missing:
      break;
  }
  return {{say(sentences::kVaultMissing), Tone::warning}, false};
}

bool blockedByPolicy(const HelperModel& model, const std::string& id) {
  for (const Note& note : model.notes())
    if (note.topic == Note::Topic::policy)
      for (const std::string& concerned : note.browsers)
        if (concerned == id) return true;
  return false;
}

Indicator browserIndicator(const HelperModel& model, const Connector::Browser& browser,
                           const Connector::State& state, const Words& say) {
  // Whatever the manifest says, the browser will not use it.
  if (blockedByPolicy(model, browser.id))
    return {{say(sentences::kBlockedByPolicy), Tone::warning}};
  switch (state.stateCase()) {
    case Connector::State::Case::connected:
      return {{say(sentences::kConnected), Tone::accent}, true};
    case Connector::State::Case::off:
      return {{say(sentences::kNotConnected), Tone::secondary}};
    case Connector::State::Case::otherHost:
      return {{say(sentences::kOtherCopy), Tone::warning}};
    case Connector::State::Case::notInstalled:
      break;
  }
  return {};
}

// "A", "A and B", "A, B and C".
std::string namesOf(const HelperModel& model, const std::vector<std::string>& ids,
                    const Words& say) {
  std::string names;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& name = model.connector().browser(ids[i]).name;
    if (i == 0)
      names = name;
    else if (i + 1 < ids.size())
      names += ", " + name;
    else
      names = say(sentences::kAnd, {names, name});
  }
  return names;
}

std::vector<WindowContent::NoteLine> noteLines(const HelperModel& model, const Words& say) {
  std::vector<WindowContent::NoteLine> lines;
  std::string sandboxes;
  for (const Note& note : model.notes())
    if (note.topic == Note::Topic::sandboxed)
      sandboxes += (sandboxes.empty() ? "" : "\n") + say(sentences::kSandboxNote, {say(note.what)});
  if (!sandboxes.empty()) lines.push_back({"sandboxNote", {sandboxes, Tone::secondary}});
  for (const Note& note : model.notes()) {
    if (note.topic != Note::Topic::sharedManifest || note.browsers.empty()) continue;
    lines.push_back({"sharedNote_" + note.browsers.front(),
                     {say(sentences::kSandboxNote, {say(note.what)}), Tone::secondary}});
  }
  for (const Note& note : model.notes()) {
    if (note.topic != Note::Topic::policy || note.browsers.empty()) continue;
    // One note for every browser that reads the same policy: the channels
    // of one browser share theirs.
    const char* frame =
        note.browsers.size() == 1 ? sentences::kPolicyNote : sentences::kPolicyNoteMany;
    lines.push_back({"policyNote_" + note.browsers.front(),
                     {say(frame, {namesOf(model, note.browsers, say), say(note.what),
                                  shownPath(note.file), say(note.remedy)}),
                      Tone::secondary}});
  }
  for (const Note& note : model.notes()) {
    if (note.topic != Note::Topic::legacyPolicy || note.browsers.empty()) continue;
    lines.push_back({"legacyPolicyNote_" + note.browsers.front(),
                     {say(sentences::kLegacyPolicyNote,
                          {shownPath(note.file), namesOf(model, note.browsers, say), say(note.what),
                           say(note.remedy)}),
                      Tone::secondary}});
  }
  for (const Note& note : model.notes()) {
    if (note.topic != Note::Topic::unreadPolicy || note.browsers.empty()) continue;
    lines.push_back({"unreadPolicyNote_" + note.browsers.front(),
                     {say(sentences::kUnreadPolicyNote, {namesOf(model, note.browsers, say),
                                                         shownPath(note.file), say(note.what)}),
                      Tone::secondary}});
  }
  for (const Note& note : model.notes()) {
    if (note.topic != Note::Topic::unusableFolder || note.browsers.empty()) continue;
    lines.push_back(
        {"unusableFolderNote_" + note.browsers.front(), {say(note.what), Tone::secondary}});
  }
  // The file is named once: later lines of the same file say only their
  // number.
  const std::string* named = nullptr;
  for (const Note& note : model.notes()) {
    if (note.topic != Note::Topic::foldersFile) continue;
    std::string text;
    if (note.line == 0)
      text = say(sentences::kFoldersFileNote, {shownPath(note.file), say(note.what)});
    else if (named != nullptr && *named == note.file)
      text = say(sentences::kFoldersNextLineNote, {std::to_string(note.line), say(note.what)});
    else
      text = say(sentences::kFoldersLineNote,
                 {std::to_string(note.line), shownPath(note.file), say(note.what)});
    named = &note.file;
    lines.push_back({"foldersNote_" + std::to_string(note.line), {text, Tone::secondary}});
  }
  return lines;
}

}  // namespace

WindowContent describe(const HelperModel& model, const HelperModel::Translation& translate) {
  const Words say(model, translate);
  const bool mac = model.connector().layout() == platform::Layout::macos;
  WindowContent content;
  content.title = {say(sentences::kTitle)};
  content.subtitle = {say(sentences::kSubtitle), Tone::secondary};
  content.vaultLabel = {say(sentences::kVault)};
  content.vault = vaultIndicator(model, say);

  const std::vector<HelperModel::BrowserState> installed = model.installed();
  for (const auto& [browser, state] : installed) {
    // A folder is a path, and shown as every path is.
    const bool folder = browser.source == Connector::Source::foldersFile;
    content.rows.push_back(
        {browser.id, folder ? shownFolder(browser.name, model.connector().home()) : browser.name,
         folder, browserIndicator(model, browser, state, say)});
  }
  if (installed.empty()) content.noBrowser = {say(sentences::kNoBrowser), Tone::secondary};
  content.notes = noteLines(model, say);
  content.statusName = say(sentences::kStatusName);
  content.listName = say(sentences::kListName);

  if (const auto& message = model.message()) content.message = {*message, Tone::accent};
  if (const auto& error = model.error()) content.error = {*error, Tone::error};
  content.footnote = {say(mac ? sentences::kFootnoteMac : sentences::kFootnote), Tone::secondary};

  content.checkAgain = {say(sentences::kCheckAgain)};
  content.checkAgainTip = say(sentences::kCheckAgainTip);
  if (model.anyConnected()) content.disconnect = {say(sentences::kDisconnect)};
  content.disconnectTip = say(sentences::kDisconnectTip);
  content.connect = {
      say(model.allConnected() ? sentences::kReconnect : sentences::kConnectBrowsers)};
  content.connectTip = say(sentences::kConnectTip);
  content.connectEnabled = !installed.empty();
  return content;
}

}  // namespace tessavin::app
