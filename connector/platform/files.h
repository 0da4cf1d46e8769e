// Paths as byte strings, and shorthands over the real file system for code
// that only needs a yes or no (the bundle, test support). The connector and
// the host go through FileSystem (file_system.h) instead.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_FILES_H
#define TESSAVIN_CONNECTOR_PLATFORM_FILES_H

#include <cstddef>
#include <optional>
#include <string>

#include "connector/platform/file_system.h"

namespace tessavin::platform {

// `a` + "/" + `b`, with no doubled slash when `a` already ends in one.
std::string joinPath(const std::string& a, const std::string& b);
// Everything before the last slash ("." when there is none, "/" for "/x").
std::string parentPath(const std::string& path);
// Everything after the last slash.
std::string fileName(const std::string& path);

// Exists and is a directory, links followed.
bool isDirectory(const std::string& path);

// The whole content of the regular file at `path`, as
// FileSystem::readRegularFile() reads it; std::nullopt on any failure.
std::optional<std::string> readRegularFile(const std::string& path,
                                           std::size_t limit = 16u << 20);

// FileSystem::createDirectories(), throwing FileError on failure.
void createDirectories(const std::string& path);

// Removes the file (or link) at `path`, whatever it is; false, silently, on
// failure.
bool removeFile(const std::string& path);

}  // namespace tessavin::platform

#endif
