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
  return S_ISDIR(st.st_mode) && st.st_uid == 0 && st.st_gid == kAdminGroup && (st.st_mode & S_IWOTH) == 0;
}
#else
bool writableByAdminsOnly(const struct stat&) { return false; }
#endif

}  // namespace

bool isTrustedPath(const std::string& path) {
  if (path.empty()) return false;
  std::unique_ptr<char, decltype(&free)> resolved(::realpath(path.c_str(), nullptr), &free);
  if (!resolved) return false;
  std::string at = resolved.get();
  for (bool first = true;; first = false) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !ownedByUs(st)) return false;
    if (othersMayWrite(st) && (first || !(sharedButSticky(st) || writableByAdminsOnly(st)))) return false;
    if (at == "/") return true;
    at = parentPath(at);
  }
}

}  // namespace tessavin::platform
