// Writing this copy's manifest into every installed browser.
#ifndef TESSAVIN_CONNECTOR_CONNECT_H
#define TESSAVIN_CONNECTOR_CONNECT_H

#include <optional>
#include <vector>

#include "connector/connector.h"
#include "connector/helper_error.h"

namespace tessavin {

// Why this copy's host may not be registered now, in the order checked:
// the home belongs to another user than the one running the program
// (foreignHome), the copy runs from a place the system made up for this run
// (translocated), the bundle is not trusted (untrustedCopy), the host path
// is not absolute (relativeHost), the host is absent (missingHost), or the
// bundle's host lies below a folder others may write (sharedFolder). None
// when it may.
std::optional<HelperError> registrationRefusal(const Connector& connector);

// foreignHome, when the home belongs to someone other than the effective
// user; none when it does, or when it cannot be examined (writing there
// then fails with its own reason).
std::optional<HelperError> homeRefusal(const Connector& connector);

// Writes this copy's manifest into every installed browser, in the order of
// connector.browsers(), and returns the browsers written. Throws, before
// touching anything, the registration's refusal, or the HelperError of a
// manifest that cannot be made for an installed browser's kind; throws the
// HelperError of the first browser whose folder cannot be made or whose
// manifest cannot be saved, leaving the manifests already written in place.
// A manifest folder swapped after it was made fails the same way, with
// nothing left in it.
std::vector<Connector::Browser> connectAll(const Connector& connector);

}  // namespace tessavin

#endif
