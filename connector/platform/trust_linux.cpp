#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "connector/platform/trust_native.h"

namespace tessavin::platform {

// Linux has no group that stands for root; a folder a group may write is
// judged by the private-group rule alone.
std::optional<gid_t> adminGroup() { return std::nullopt; }

namespace {

// The kernel's form of an access list (linux/posix_acl_xattr.h): a version,
// then entries of tag, permissions and id, all little-endian.
constexpr char kAccessList[] = "system.posix_acl_access";
constexpr std::uint32_t kVersion = 2;
constexpr std::uint16_t kUser = 0x02, kGroupOwner = 0x04, kGroup = 0x08;
constexpr std::uint16_t kWrite = 0x02;
constexpr std::size_t kHeaderSize = 4, kEntrySize = 8;
// A list holds at most a few thousand entries of 8 bytes each.
constexpr std::size_t kMaxListSize = std::size_t{64} * 1024;

std::uint32_t littleEndian(const unsigned char* at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

}  // namespace

Writers writersOf(const std::string& path, const EntryInfo& info) {
  Writers writers;
  // With an access list the group bits of the mode are its mask, which
  // bounds every named entry and the own group's: without group write
  // there, nobody the list names may write.
  if ((info.mode & S_IWGRP) == 0) return writers;
  std::vector<unsigned char> buffer(kMaxListSize);
  const unsigned char* list = buffer.data();
  const ssize_t size = ::lgetxattr(path.c_str(), kAccessList, buffer.data(), buffer.size());
  if (size < 0) {
    // No list (or none on this file system): the mode says it all.
    writers.known = errno == ENODATA || errno == ENOTSUP;
    writers.ownGroup = writers.known;
    return writers;
  }
  const auto bytes = static_cast<std::size_t>(size);
  if (bytes < kHeaderSize || (bytes - kHeaderSize) % kEntrySize != 0 ||
      littleEndian(list, 4) != kVersion) {
    writers.known = false;
    return writers;
  }
  bool ownGroup = false;
  for (std::size_t at = kHeaderSize; at < bytes; at += kEntrySize) {
    const auto tag = static_cast<std::uint16_t>(littleEndian(list + at, 2));
    const bool writes = (littleEndian(list + at + 2, 2) & kWrite) != 0;
    const std::uint32_t id = littleEndian(list + at + 4, 4);
    if (!writes) continue;
    if (tag == kUser) writers.users.push_back(static_cast<uid_t>(id));
    if (tag == kGroup) writers.groups.push_back(static_cast<gid_t>(id));
    if (tag == kGroupOwner) ownGroup = true;
  }
  // The mask lets write through (the mode's group bit says so), so the
  // entries stand as they are; a list without a mask names nobody, and its
  // own group's entry is the group bits.
  writers.ownGroup = ownGroup;
  return writers;
}

}  // namespace tessavin::platform
