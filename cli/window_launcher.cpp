#include "cli/window_launcher.h"

#include <dlfcn.h>
#include <unistd.h>

#include "app/window/window_entry.h"
#include "connector/platform/bundle.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin::cli {

namespace {

void complain(const std::string& sentence) {
  std::string bytes = TESSAVIN_APP_NAME ": " + platform::text::toValidUtf8(sentence) + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, bytes.data(), bytes.size());
  (void)ignored;
}

}  // namespace

std::string windowModulePath() { return platform::Bundle::main().windowModulePath(); }

int launchWindowApp(int argc, char** argv) {
  // Loading a module runs its code as us: take it only from a real bundle
  // that nobody but root or this user can change.
  const std::string path = windowModulePath();
  if (path.empty()) {
    complain(
        "the window is not available: this copy does not lie in an application bundle that "
        "only you or the system can change. Use --connect, --disconnect or --status.");
    return 1;
  }
  if (::access(path.c_str(), F_OK) != 0) {
    complain("the window is not available: its module \xE2\x80\x9C" +
             platform::text::escaped(path) +
             "\xE2\x80\x9D is missing. Use --connect, --disconnect or --status.");
    return 1;
  }
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    complain("the window could not be started: " +
             platform::text::escaped(why ? why : "unknown error") + ".");
    return 1;
  }
  auto entry = reinterpret_cast<WindowEntry>(::dlsym(module, kWindowEntryPoint));
  if (entry == nullptr) {
    complain("the window could not be started: \xE2\x80\x9C" + platform::text::escaped(path) +
             "\xE2\x80\x9D has no " + kWindowEntryPoint + ".");
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace tessavin::cli
