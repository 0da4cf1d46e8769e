// Writing this copy's manifest into every installed browser.
#ifndef TESSAVIN_CONNECTOR_CONNECT_H
#define TESSAVIN_CONNECTOR_CONNECT_H

#include <optional>
#include <vector>

#include "connector/connector.h"
#include "connector/helper_error.h"

namespace tessavin {

// Why this copy's host may not be registered now, in the order checked:
// the copy runs from a place the system made up for this run
// (translocated), the bundle is not trusted (untrustedCopy), the host path
// is not absolute (relativeHost), the host is absent (missingHost), or the
// bundle's host lies below a folder others may write (sharedFolder). None
// when it may.
std::optional<HelperError> registrationRefusal(const Connector& connector);

// Why this process may not change what lies in `folder` (a manifest's
// folder, made when missing): the nearest part of it that exists belongs to
// another user than the effective one (root's parts are nobody else's for
// this rule), or root runs in a home that is not root's (sudo keeps HOME and the folders variables,
// and root's files there would lock the user out of them). The sentence names the home
// (foreignHome) when it is root's refusal, or when that part lies in the
// home and the home is that user's too; the part itself otherwise
// (foreignFolder). A user in a home that is not theirs, whose browser
// folders are, may write them. None when it may, or when nothing can be
// examined (writing then fails with its own reason).
std::optional<HelperError> ownershipRefusal(const Connector& connector, const std::string& folder);
// The same, looked at through `files` (the connector's, or one that
// remembers what several of these questions share).
std::optional<HelperError> ownershipRefusal(const Connector& connector, const std::string& folder,
                                            const platform::FileSystem& files);

// Why the manifest at `manifestPath` may not be written now: its folder's
// ownership (ownershipRefusal()), or the disk rules of folders_file.h
// (folderRefusal(): a sandbox's or the helper's own folders, or a folder
// others can change), judged at this moment. None when it may.
std::optional<HelperError> writeRefusal(const Connector& connector,
                                        const std::string& manifestPath);

// Writes this copy's manifest for every installed browser at each of its
// manifestPaths(), a manifest that several of them read once, in the order
// of connector.browsers(), and returns the browsers written. Throws, before
// touching anything, in this order: the ownershipRefusal() of one of those
// manifests' folders, the registration's refusal, the rest of their
// writeRefusal(), or the HelperError of a
// manifest that cannot be made for an installed browser's kind; throws the
// HelperError of the first browser whose folder cannot be made or whose
// manifest cannot be saved, leaving the manifests already written in place.
// A manifest folder swapped after it was made fails the same way, with
// nothing left in it.
std::vector<Connector::Browser> connectAll(const Connector& connector);

}  // namespace tessavin

#endif
