#include "connector/platform/trust.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

bool ownedByUs(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

bool othersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool sharedButSticky(const struct stat& st) {
  return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
}

#ifdef __APPLE__
// /Applications belongs to root and the admin group, which may write it;
// its members can act as root anyway.
constexpr gid_t kAdminGroup = 80;
bool writableByAdminsOnly(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == 0 && st.st_gid == kAdminGroup &&
         (st.st_mode & S_IWOTH) == 0;
}
#else
bool writableByAdminsOnly(const struct stat&) { return false; }
#endif

// One step of the walk: `st` is the file itself when `first`.
bool passes(const struct stat& st, bool first) {
  if (!ownedByUs(st)) return false;
  return !othersMayWrite(st) || (!first && (sharedButSticky(st) || writableByAdminsOnly(st)));
}

}  // namespace

bool isTrustedPath(const std::string& path) {
  if (path.empty()) return false;
  std::unique_ptr<char, decltype(&free)> resolved(::realpath(path.c_str(), nullptr), &free);
  if (!resolved) return false;
  std::string at = resolved.get();
  for (bool first = true;; first = false) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !passes(st, first)) return false;
    if (at == "/") return true;
    at = parentPath(at);
  }
}

bool isTrustedPathBelow(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() <= root.size() + 1 ||
      path.compare(0, root.size() + 1, root + "/") != 0)
    return isTrustedPath(path);
  for (std::string at = path; at != root; at = parentPath(at)) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return isTrustedPath(path);
    if (!passes(st, at == path)) return false;
  }
  return true;
}

}  // namespace tessavin::platform
