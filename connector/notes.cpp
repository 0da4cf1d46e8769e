#include "connector/notes.h"

#include <map>
#include <utility>

#include "connector/platform/files.h"
#include "connector/platform/property_list.h"
#include "connector/state.h"

namespace tessavin {

namespace {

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
    case Connector::Policies::Form::folder:
      if (!folders.there(policies.paths.front())) break;
      return readPolicyFolder(connector.fileSystem(), policies.paths.front());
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
           const std::string& browser) {
  Note* same = nullptr;
  for (Note& earlier : notes)
    if (earlier.topic == topic && earlier.file == file && earlier.what == what) same = &earlier;
  if (same == nullptr)
    same = &notes.emplace_back(
        Note{.topic = topic, .what = std::move(what), .file = file, .line = 0, .browsers = {}});
  same->browsers.push_back(browser);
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
                  {std::string(sandbox.install->name), Sentence{sandbox.install->remedy, {}}}},
         .file = {},
         .line = 0,
         .browsers = {}});
  }

  // The channels of one browser read the same policies: each source once.
  struct Read {
    Connector::Policies policies;
    std::optional<PolicyBlock> block;
    std::vector<std::string> unread;  // too large to read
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
      answer = &read.emplace_back(Read{browser.policies, policyBlock(sources, Connector::hostName),
                                       tooLargePolicyFiles(sources)});
    }
    if (answer->block)
      addTo(found, Note::Topic::policy, answer->block->file, policyWhat(answer->block->reason),
            browser.id);
    // A file not read may hold a policy the browser applies: said, never
    // taken for none.
    for (const std::string& file : answer->unread)
      addTo(found, Note::Topic::unreadPolicy, file,
            {sentences::kLargerThan, {std::to_string(readLimitMiB(browser.policies))}}, browser.id);
  }

  // A manifest that lies where others could swap it is said once, after
  // which --connect would refuse to write there.
  for (const Connector::Browser& browser : concerned) {
    if (!connector.fileSystem().ownerOf(browser.manifestPath)) continue;
    const std::string folder = platform::parentPath(browser.manifestPath);
    if (auto why = folderRefusalOf(connector, browser))
      found.push_back({.topic = Note::Topic::unusableFolder,
                       .what = HelperError::unusableFolder(folder, std::move(*why)).sentence(),
                       .file = folder,
                       .line = 0,
                       .browsers = {browser.id}});
  }

  const FoldersFile& folders = connector.foldersFile();
  for (const FoldersNote& n : folders.notes)
    found.push_back({.topic = Note::Topic::foldersFile,
                     .what = n.why,
                     .file = folders.path,
                     .line = n.line,
                     .browsers = {}});
  return found;
}

}  // namespace tessavin
