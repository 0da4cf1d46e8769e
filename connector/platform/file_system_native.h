// What the real file system does differently on each system when it
// replaces a file: how a write is made to last, whether a file can be made
// without a name, how a held descriptor is reached by a path, and how the
// file-creation mask is read. Used by posix_file_system.cpp only.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_FILE_SYSTEM_NATIVE_H
#define TESSAVIN_CONNECTOR_PLATFORM_FILE_SYSTEM_NATIVE_H

#include <sys/types.h>

#include <string>

namespace tessavin::platform::native {

// Makes what was written through `fd` (a file or a folder) last through a
// power cut. 0, or the errno of the failure.
int syncToDisk(int fd);

// A path that leads to the very file `fd` holds, however it is renamed
// meanwhile; "" where the system has no such path.
std::string descriptorPath(int fd);

// An unnamed regular file, open for writing, in the folder `dir`, with
// `mode` masked by the umask; -1 with errno when it cannot be made. EISDIR
// or EOPNOTSUPP: this system or this file system has no unnamed files.
int openUnnamed(int dir, mode_t mode);

// Gives the unnamed file `fd` the name `name` in the folder `dir`, never
// replacing an entry that is there. 0, or the errno (EEXIST: name taken).
int linkUnnamed(int fd, int dir, const std::string& name);

// The process's file-creation mask, read without changing it where the
// system allows.
mode_t currentUmask();

}  // namespace tessavin::platform::native

#endif
