#include "connector/notes.h"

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

// The policy files `policies` names, read afresh.
std::vector<PolicySource> sourcesOf(const Connector& connector,
                                    const Connector::Policies& policies) {
  switch (policies.form) {
    case Connector::Policies::Form::none:
      break;
    case Connector::Policies::Form::folder:
      return readPolicyFolder(connector.fileSystem(), policies.paths.front());
    case Connector::Policies::Form::preferences:
      return readManagedPreferences(connector.fileSystem(), policies.paths);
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
  return policyBlock(sourcesOf(connector, browser.policies), Connector::hostName);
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
  for (const Connector::Browser& browser : concerned) {
    if (browser.policies.form == Connector::Policies::Form::none) continue;
    const Read* answer = nullptr;
    for (const Read& earlier : read)
      if (earlier.policies == browser.policies) answer = &earlier;
    if (answer == nullptr) {
      const std::vector<PolicySource> sources = sourcesOf(connector, browser.policies);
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
