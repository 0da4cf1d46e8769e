#include "connector/platform/environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tessavin::platform {

Environment processEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    env.emplace(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  return env;
}

Environment processEnvironment(std::span<const char* const> names) {
  Environment env;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) env.emplace(name, value);
  }
  return env;
}

std::string valueOf(const Environment& env, const std::string& name) {
  const auto found = env.find(name);
  return found == env.end() ? std::string() : found->second;
}

}  // namespace tessavin::platform
