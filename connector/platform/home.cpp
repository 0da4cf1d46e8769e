#include "connector/platform/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// The password database's entry for `uid`, handed to `use` while it lives;
// "" when there is none.
template <typename Use>
std::string withEntry(uid_t uid, Use use) {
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
    if (rc != 0 || found == nullptr) return "";
    return use(*found);
  }
}

}  // namespace

std::string accountHomeDirectory() {
  return withEntry(getuid(), [](const passwd& entry) {
    return std::string(entry.pw_dir != nullptr ? entry.pw_dir : "");
  });
}

std::string accountName(uid_t uid) {
  std::string name = withEntry(uid, [](const passwd& entry) {
    return std::string(entry.pw_name != nullptr ? entry.pw_name : "");
  });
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
