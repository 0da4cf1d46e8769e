#include "connector/notes.h"

#include <map>
#include <utility>

#include "connector/platform/files.h"
#include "connector/platform/property_list.h"
#include "connector/platform/text.h"
#include "connector/state.h"

namespace tessavin {

namespace {

Sentence policyRemedy(PolicyBlock::Reason reason) {
  if (reason == PolicyBlock::Reason::userLevelHostsOff)
    return {sentences::kAskForUserLevelHosts, {}};
  return {sentences::kAskToAllowHost, {std::string(Connector::hostName)}};
}

Sentence policyWhat(PolicyBlock::Reason reason) {
  switch (reason) {
    case PolicyBlock::Reason::userLevelHostsOff:
      return {sentences::kUserLevelHostsOff, {}};
    case PolicyBlock::Reason::blocksAll:
      return {sentences::kBlocksEveryHost, {}};
    case PolicyBlock::Reason::blocksHost:
      break;
  }
  return {sentences::kBlocksHost, {std::string(Connector::hostName)}};
}

// The folders policy files lie in, each looked at once for every browser
// that reads policies there.
class PolicyFolders {
 public:
  explicit PolicyFolders(const platform::FileSystem& files) : files_(files) {}
  bool there(const std::string& folder) {
    auto known = there_.find(folder);
    if (known == there_.end()) known = there_.emplace(folder, files_.isDirectory(folder)).first;
    return known->second;
  }

 private:
  const platform::FileSystem& files_;
  std::map<std::string, bool> there_;
};

// The policy files `policies` names, read afresh; none in a folder that is
// not there.
std::vector<PolicySource> sourcesOf(const Connector& connector, const Connector::Policies& policies,
                                    PolicyFolders& folders) {
  switch (policies.form) {
    case Connector::Policies::Form::none:
      break;
    case Connector::Policies::Form::folder: {
      std::vector<PolicySource> sources;
      for (const std::string& folder : policies.paths) {
        if (!folders.there(folder)) continue;
        for (PolicySource& source : readPolicyFolder(connector.fileSystem(), folder))
          sources.push_back(std::move(source));
      }
      return sources;
    }
    case Connector::Policies::Form::preferences: {
      std::vector<std::string> paths;
      for (const std::string& path : policies.paths)
        if (folders.there(platform::parentPath(path))) paths.push_back(path);
      return readManagedPreferences(connector.fileSystem(), paths);
    }
  }
  return {};
}

// The most of one policy file that is read, in MiB.
std::size_t readLimitMiB(const Connector::Policies& policies) {
  return (policies.form == Connector::Policies::Form::preferences ? platform::plist::kMaxFileSize
                                                                  : kPolicyFileSizeLimit) >>
         20;
}

// Adds `browser` to the note of `topic` about `file` that says `what`,
// made when there is none yet.
void addTo(std::vector<Note>& notes, Note::Topic topic, const std::string& file, Sentence what,
           const std::string& browser, Sentence remedy = {}) {
  Note* same = nullptr;
  for (Note& earlier : notes)
    if (earlier.topic == topic && earlier.file == file && earlier.what == what) same = &earlier;
  if (same == nullptr)
    same = &notes.emplace_back(Note{.topic = topic,
                                    .what = std::move(what),
                                    .remedy = std::move(remedy),
                                    .file = file,
                                    .line = 0,
                                    .browsers = {}});
  for (const std::string& earlier : same->browsers)
    if (earlier == browser) return;
  same->browsers.push_back(browser);
}

// What to do about a sandboxed install: its own remedy, or, once the same
// browser is installed outside the sandbox, to use that one.
Sentence sandboxRemedy(const Connector& connector, const SandboxedInstall& install) {
  if (!install.counterpart.empty())
    for (const Connector::Browser& browser : connector.browsers())
      if (browser.id == install.counterpart && isInstalled(connector, browser))
        return {sentences::kUseTheOneOutside, {browser.name}};
  return {install.remedy, {}};
}

// One note per manifest that installed browsers read besides the browser
// whose folder it is.
void sharedManifestNotes(const Connector& connector, std::span<const Connector::Browser> concerned,
                         std::vector<Note>& found) {
  std::vector<Note> shared;
  for (const Connector::Browser& browser : concerned) {
    if (browser.moreManifestPaths.empty() || !isInstalled(connector, browser)) continue;
    for (const std::string& path : browser.moreManifestPaths)
      addTo(shared, Note::Topic::sharedManifest, path, {}, browser.id);
  }
  for (Note& note : shared) {
    std::string owner;
    for (const Connector::Browser& browser : connector.browsers())
      if (browser.manifestPath == note.file) owner = browser.name;
    std::vector<std::string> names;
    for (const std::string& id : note.browsers) names.push_back(connector.browser(id).name);
    note.what = {sentences::kSharedManifest,
                 {owner, platform::text::escaped(note.file), Sentence::listOf(names)}};
    found.push_back(std::move(note));
  }
}

}  // namespace

std::optional<PolicyBlock> policyBlock(const Connector& connector,
                                       const Connector::Browser& browser) {
  PolicyFolders folders(connector.fileSystem());
  return policyBlock(sourcesOf(connector, browser.policies, folders), Connector::hostName);
}

std::vector<Note> notes(const Connector& connector, std::span<const Connector::Browser> concerned) {
  std::vector<Note> found;
  for (const Connector::Sandbox& sandbox : connector.sandboxes()) {
    if (!connector.fileSystem().isDirectory(sandbox.folder)) continue;
    found.push_back(
        {.topic = Note::Topic::sandboxed,
         .what = {sandbox.install->sentence,
                  {std::string(sandbox.install->name), sandboxRemedy(connector, *sandbox.install)}},
         .remedy = {},
         .file = {},
         .line = 0,
         .browsers = {}});
  }
  sharedManifestNotes(connector, concerned, found);

  // The channels of one browser read the same policies: each source once.
  struct Read {
    Connector::Policies policies;
    std::optional<PolicyBlock> block;
    std::vector<std::string> unread;                               // too large to read
    std::vector<std::pair<std::string, std::string_view>> legacy;  // file, old name
  };
  std::vector<Read> read;
  PolicyFolders policyFolders(connector.fileSystem());
  for (const Connector::Browser& browser : concerned) {
    if (browser.policies.form == Connector::Policies::Form::none) continue;
    const Read* answer = nullptr;
    for (const Read& earlier : read)
      if (earlier.policies == browser.policies) answer = &earlier;
    if (answer == nullptr) {
      const std::vector<PolicySource> sources =
          sourcesOf(connector, browser.policies, policyFolders);
      Read now{browser.policies,
               policyBlock(sources, Connector::hostName),
               tooLargePolicyFiles(sources),
               {}};
      for (const PolicySource& source : sources)
        for (const std::string_view name : source.policies.legacyNames)
          now.legacy.emplace_back(source.file, name);
      answer = &read.emplace_back(std::move(now));
    }
    if (answer->block)
      addTo(found, Note::Topic::policy, answer->block->file, policyWhat(answer->block->reason),
            browser.id, policyRemedy(answer->block->reason));
    // A file not read may hold a policy the browser applies: said, never
    // taken for none.
    for (const std::string& file : answer->unread)
      addTo(found, Note::Topic::unreadPolicy, file,
            {sentences::kLargerThan, {std::to_string(readLimitMiB(browser.policies))}}, browser.id);
    for (const auto& [file, name] : answer->legacy)
      for (const LegacyPolicyName& legacy : kLegacyPolicyNames)
        if (legacy.old == name)
          addTo(found, Note::Topic::legacyPolicy, file,
                {sentences::kLegacyName, {std::string(legacy.old)}}, browser.id,
                {sentences::kAskToRename, {std::string(legacy.now)}});
  }

  // A manifest that lies where others could swap it is said once, after
  // which --connect would refuse to write there.
  for (const Connector::Browser& browser : concerned) {
    for (const std::string& path : browser.manifestPaths()) {
      if (!connector.fileSystem().ownerOf(path)) continue;
      const std::string folder = platform::parentPath(path);
      Note* said = nullptr;
      for (Note& earlier : found)
        if (earlier.topic == Note::Topic::unusableFolder && earlier.file == folder) said = &earlier;
      if (said != nullptr) {
        said->browsers.push_back(browser.id);
        continue;
      }
      if (auto why = folderRefusalOf(connector, path))
        found.push_back({.topic = Note::Topic::unusableFolder,
                         .what = HelperError::unusableFolder(folder, std::move(*why)).sentence(),
                         .remedy = {},
                         .file = folder,
                         .line = 0,
                         .browsers = {browser.id}});
    }
  }

  const FoldersFile& folders = connector.foldersFile();
  for (const FoldersNote& n : folders.notes)
    found.push_back({.topic = Note::Topic::foldersFile,
                     .what = n.why,
                     .remedy = {},
                     .file = folders.path,
                     .line = n.line,
                     .browsers = {}});
  return found;
}

}  // namespace tessavin
