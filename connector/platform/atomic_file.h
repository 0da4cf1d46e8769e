// Replacing a file whole, so that a reader sees either the old or the new
// content and never part of one.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_ATOMIC_FILE_H
#define TESSAVIN_CONNECTOR_PLATFORM_ATOMIC_FILE_H

#include <string>
#include <string_view>

namespace tessavin::platform {

// Writes `data` to a new temporary file in the folder of `path` (created
// exclusively under an unpredictable name, mode 0666 less the umask), syncs
// it and renames it over `path`. A link at `path` is replaced, never written
// through. On any failure the
// temporary file is removed, whatever was at `path` is left as it was, and
// FileError is thrown; the folder must already exist.
void writeFileAtomically(const std::string& path, std::string_view data);

}  // namespace tessavin::platform

#endif
