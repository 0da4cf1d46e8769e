// Paths as byte strings, and one shorthand over the real file system. The
// connector, the host and the bundle go through FileSystem (file_system.h).
#ifndef TESSAVIN_CONNECTOR_PLATFORM_FILES_H
#define TESSAVIN_CONNECTOR_PLATFORM_FILES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "connector/platform/file_system.h"

namespace tessavin::platform {

// `a` + "/" + `b`, with no doubled slash when `a` already ends in one.
std::string joinPath(std::string_view a, std::string_view b);
// Everything before the last slash ("." when there is none, "/" for "/x").
std::string parentPath(const std::string& path);
// Everything after the last slash.
std::string fileName(const std::string& path);

// `path` (absolute) as the system reaches it: its longest part that exists
// with every link resolved (FileSystem::realPath()), then the rest with
// "//", "." and ".." taken as the system takes them and no trailing slash.
// Two paths that lead to one folder, existing or yet to be made, give the
// same text. A relative `path` is given back as it is.
std::string resolvedPath(const FileSystem& files, const std::string& path);
// `path` is `folder` or lies inside it, both absolute; `folder` may end in
// a slash.
bool isWithin(std::string_view path, std::string_view folder);

// The whole content of the regular file at `path`, as
// FileSystem::readRegularFile() reads it; std::nullopt on any failure.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit = 16u << 20);

}  // namespace tessavin::platform

#endif
