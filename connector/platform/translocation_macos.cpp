#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>

#include "connector/platform/translocation.h"

namespace tessavin::platform {

namespace {

// The Security framework answers the question, but its header is not part of
// the SDK, so the function is looked up when first needed: a system without
// it cannot tell, and a command-line run that never asks loads nothing.
using IsTranslocatedUrl = Boolean (*)(CFURLRef path, bool* isTranslocated, CFErrorRef* error);
using UrlFromPath = decltype(&CFURLCreateFromFileSystemRepresentation);
using Release = decltype(&CFRelease);

struct SecurityFunctions {
  IsTranslocatedUrl isTranslocated = nullptr;
  UrlFromPath urlFromPath = nullptr;
  Release release = nullptr;
};

const SecurityFunctions& securityFunctions() {
  static const SecurityFunctions functions = [] {
    SecurityFunctions found;
    void* security =
        ::dlopen("/System/Library/Frameworks/Security.framework/Security", RTLD_LAZY | RTLD_LOCAL);
    if (security == nullptr) return found;
    // The framework brings CoreFoundation with it.
    found.isTranslocated =
        reinterpret_cast<IsTranslocatedUrl>(::dlsym(security, "SecTranslocateIsTranslocatedURL"));
    found.urlFromPath = reinterpret_cast<UrlFromPath>(
        ::dlsym(RTLD_DEFAULT, "CFURLCreateFromFileSystemRepresentation"));
    found.release = reinterpret_cast<Release>(::dlsym(RTLD_DEFAULT, "CFRelease"));
    return found;
  }();
  return functions;
}

}  // namespace

bool isTranslocated(const std::string& path) {
  const SecurityFunctions& f = securityFunctions();
  if (path.empty() || f.isTranslocated == nullptr || f.urlFromPath == nullptr ||
      f.release == nullptr)
    return false;
  CFURLRef url = f.urlFromPath(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                               static_cast<CFIndex>(path.size()), false);
  if (url == nullptr) return false;
  bool translocated = false;
  const bool answered = f.isTranslocated(url, &translocated, nullptr);
  f.release(url);
  return answered && translocated;
}

}  // namespace tessavin::platform
