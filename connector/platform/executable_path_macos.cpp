#include <dlfcn.h>
#include <libproc.h>
#include <mach-o/dyld.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/proc_info.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "connector/platform/bundle.h"

namespace tessavin::platform {

namespace {

// The device and inode of the file the running program's code is mapped
// from: the kernel's answer for the region that holds the program's Mach-O
// header, which stays the file that was started even once its name is
// given to another. Asked of the program, not of this image: the window
// module runs this code too.
bool runningFile(uint32_t* device, uint64_t* inode) {
  const void* header = ::dlsym(RTLD_MAIN_ONLY, "_mh_execute_header");
  if (header == nullptr) return false;
  proc_regionwithpathinfo region{};
  const auto address = reinterpret_cast<uint64_t>(header);
  const int size =
      ::proc_pidinfo(::getpid(), PROC_PIDREGIONPATHINFO, address, &region, sizeof region);
  if (size != static_cast<int>(sizeof region)) return false;
  *device = region.prp_vip.vip_vi.vi_stat.vst_dev;
  *inode = region.prp_vip.vip_vi.vi_stat.vst_ino;
  return true;
}

}  // namespace

std::string executablePath() {
  // The path the program was started by, made real; then only when the file
  // there is still the one running. Once that file is removed or replaced
  // the program no longer knows where it lies, rather than trusting
  // whatever is there now.
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> path(size + 1, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return std::string();
  std::unique_ptr<char, decltype(&free)> real(::realpath(path.data(), nullptr), &free);
  if (!real) return std::string();
  struct stat named {};
  uint32_t device = 0;
  uint64_t inode = 0;
  if (!runningFile(&device, &inode) || ::stat(real.get(), &named) != 0 ||
      static_cast<uint32_t>(named.st_dev) != device || static_cast<uint64_t>(named.st_ino) != inode)
    return std::string();
  return std::string(real.get());
}

}  // namespace tessavin::platform
