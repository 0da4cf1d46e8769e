#include "connector/platform/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// A field of the password database's entry for `uid`, or "" when there is
// no entry.
template <typename Field>
std::string accountField(uid_t uid, Field field) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    const char* value = rc == 0 && found != nullptr ? found->*field : nullptr;
    return value != nullptr ? value : "";
  }
}

}  // namespace

std::string accountHomeDirectory() { return accountField(getuid(), &passwd::pw_dir); }

std::string accountName() { return accountField(getuid(), &passwd::pw_name); }

std::string userName(uid_t uid) {
  std::string name = accountField(uid, &passwd::pw_name);
  return name.empty() ? "user " + std::to_string(uid) : name;
}

std::string homeDirectory(const Environment& env) {
  // A relative HOME would put the manifests below whatever folder the
  // program was started in, where no browser looks.
  auto it = env.find("HOME");
  if (it != env.end() && !it->second.empty() && it->second.front() == '/') return it->second;
  std::string account = accountHomeDirectory();
  return account.empty() ? "/nonexistent" : account;
}

}  // namespace tessavin::platform
