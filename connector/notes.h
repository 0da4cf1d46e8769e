// What the user should know besides each browser's state: an install whose
// sandbox no manifest can reach, a policy that makes browsers ignore our
// manifest, a line of the folders file that cannot be used. Each is a value
// that every face renders in its own form.
#ifndef TESSAVIN_CONNECTOR_NOTES_H
#define TESSAVIN_CONNECTOR_NOTES_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connector/connector.h"
#include "connector/policy.h"
#include "connector/sentence.h"

namespace tessavin {

struct Note {
  enum class Topic {
    sandboxed,
    sharedManifest,
    policy,
    unreadPolicy,
    legacyPolicy,
    unusableFolder,
    foldersFile
  };
  Topic topic;
  // sandboxed: "<install> cannot start programs outside its sandbox;
  // <remedy>"; sharedManifest: which browsers read another's manifest
  // ("The manifest in Google Chrome's folder, “…”, is also read by Brave:
  // …"); policy: the policy that decides ("NativeMessagingBlocklist blocks
  // every host"); unreadPolicy: why the policy file was not read ("it is
  // larger than 16 MiB"); legacyPolicy: the old name it sets
  // ("NativeMessagingBlacklist is an old name that current browsers
  // ignore"); unusableFolder: the sentence that --connect would fail with
  // ("Tessavin Browser Helper writes nothing into “…”: …"); foldersFile:
  // why the line or the file cannot be used.
  Sentence what;
  // policy and legacyPolicy: what to ask the administrator for; empty for
  // the others.
  Sentence remedy;
  // sharedManifest: the manifest; policy and legacyPolicy: the file that
  // sets the policy; unreadPolicy: the file not read; unusableFolder: the
  // manifest folder; foldersFile: the folders file.
  std::string file;
  // foldersFile: the line, from 1; 0 for the whole file.
  std::size_t line = 0;
  // policy, unreadPolicy and legacyPolicy: the ids of the browsers that
  // read the file, in the order of connector.browsers(); sharedManifest:
  // those that read the manifest besides the one whose folder it is;
  // unusableFolder: the browsers whose folder it is.
  std::vector<std::string> browsers;

  bool operator==(const Note&) const = default;
};

// The administrator's policy that makes `browser` ignore the manifests in
// the user's folders, or ours, read afresh (policy.h); none when no policy
// does, and always for a browser that reads no policies of its own. Never
// fails, never writes.
std::optional<PolicyBlock> policyBlock(const Connector& connector,
                                       const Connector::Browser& browser);

// Every note, in the order the faces show them: the sandboxed installs that
// are there, in table order; then, for each manifest that installed
// browsers of `concerned` read besides the one whose folder it is, one note
// naming them; then one note per policy file and reason that keeps any of
// `concerned` from our manifest, one per policy file of theirs too large to
// read, and one per old policy name a file of theirs sets (browsers that
// read the same policies are read once); then, for each folder of
// `concerned`'s manifests where one is there, in a folder nothing may be
// written into now, why; then the folders file's, in its order.
std::vector<Note> notes(const Connector& connector, std::span<const Connector::Browser> concerned);

}  // namespace tessavin

#endif
