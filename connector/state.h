// Whether a browser is there, and whether our manifest is in place for it.
#ifndef TESSAVIN_CONNECTOR_STATE_H
#define TESSAVIN_CONNECTOR_STATE_H

#include <optional>

#include "connector/connector.h"
#include "connector/platform/file_system.h"
#include "connector/sentence.h"

namespace tessavin {

// One of the browser's data directories exists and is a directory (links
// followed).
bool isInstalled(const Connector& connector, const Connector::Browser& browser);

// The state of the manifest at `manifestPath`, one of `browser`'s
// manifestPaths(): notInstalled unless the browser is installed; off when
// no manifest can be read there or it is no JSON object; otherHost with the
// path it names unless it names this copy's host with exactly the allowed
// list this copy writes for the browser's kind; connected otherwise, unless
// the manifest's folder is one nothing may be written into now
// (folderRefusalOf()), which is off. Never fails, never writes. `read`,
// when given, learns which file was judged (left alone when none was read).
Connector::State stateAt(const Connector& connector, const Connector::Browser& browser,
                         const std::string& manifestPath, platform::FileIdentity* read = nullptr);

// connected when every manifest of `browser` is; otherwise the stateAt()
// of the first of its manifestPaths() that is not.
Connector::State state(const Connector& connector, const Connector::Browser& browser);

// Why nothing may be written into the folder of the manifest at
// `manifestPath` now, by the disk rules of folders_file.h
// (folderRefusal()); none when it may.
std::optional<Sentence> folderRefusalOf(const Connector& connector,
                                        const std::string& manifestPath);

// Something exists at the host path and this process may execute it.
bool hostExists(const Connector& connector);

}  // namespace tessavin

#endif
