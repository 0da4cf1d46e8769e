#include "connector/notes.h"

#include <utility>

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

}  // namespace

std::optional<PolicyBlock> policyBlock(const Connector& connector,
                                       const Connector::Browser& browser) {
  const Connector::Policies& policies = browser.policies;
  std::vector<PolicySource> sources;
  switch (policies.form) {
    case Connector::Policies::Form::none:
      return std::nullopt;
    case Connector::Policies::Form::folder:
      sources = readPolicyFolder(connector.fileSystem(), policies.paths.front());
      break;
    case Connector::Policies::Form::preferences:
      sources = readManagedPreferences(connector.fileSystem(), policies.paths);
      break;
  }
  return policyBlock(sources, Connector::hostName);
}

std::vector<Note> notes(const Connector& connector, std::span<const Connector::Browser> concerned) {
  std::vector<Note> found;
  for (const Connector::Sandbox& sandbox : connector.sandboxes()) {
    if (!connector.fileSystem().isDirectory(sandbox.folder)) continue;
    found.push_back(
        {.topic = Note::Topic::sandboxed,
         .what = {sentences::kSandboxed,
                  {std::string(sandbox.install->name), Sentence{sandbox.install->remedy, {}}}},
         .file = {},
         .line = 0,
         .browsers = {}});
  }

  // The channels of one browser read the same policies: each source once.
  std::vector<std::pair<Connector::Policies, std::optional<PolicyBlock>>> read;
  for (const Connector::Browser& browser : concerned) {
    if (browser.policies.form == Connector::Policies::Form::none) continue;
    const std::optional<PolicyBlock>* block = nullptr;
    for (const auto& [policies, answer] : read)
      if (policies == browser.policies) block = &answer;
    if (block == nullptr)
      block = &read.emplace_back(browser.policies, policyBlock(connector, browser)).second;
    if (!*block) continue;
    Note note{.topic = Note::Topic::policy,
              .what = policyWhat((*block)->reason),
              .file = (*block)->file,
              .line = 0,
              .browsers = {}};
    Note* same = nullptr;
    for (Note& earlier : found)
      if (earlier.topic == Note::Topic::policy && earlier.file == note.file &&
          earlier.what == note.what)
        same = &earlier;
    if (same == nullptr) same = &found.emplace_back(std::move(note));
    same->browsers.push_back(browser.id);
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
