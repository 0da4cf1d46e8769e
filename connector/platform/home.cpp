#include "connector/platform/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// A field of the password database's entry for the process's user, or ""
// when there is no entry.
template <typename Field>
std::string accountField(Field field) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    const char* value = rc == 0 && found != nullptr ? found->*field : nullptr;
    return value != nullptr ? value : "";
  }
}

}  // namespace

std::string accountHomeDirectory() { return accountField(&passwd::pw_dir); }

std::string accountName() { return accountField(&passwd::pw_name); }

std::string homeDirectory(const Environment& env) {
  auto it = env.find("HOME");
  if (it != env.end() && !it->second.empty()) {
    const std::string& value = it->second;
    if (value.front() == '/') return value;
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return value;  // no current directory to resolve against
      cwd.resize(cwd.size() * 2);
    }
    return joinPath(cwd.data(), value);
  }
  std::string account = accountHomeDirectory();
  return account.empty() ? "/nonexistent" : account;
}

}  // namespace tessavin::platform
