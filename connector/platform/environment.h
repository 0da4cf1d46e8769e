// The process environment as a map, read when asked.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_ENVIRONMENT_H
#define TESSAVIN_CONNECTOR_PLATFORM_ENVIRONMENT_H

#include <map>
#include <span>
#include <string>

namespace tessavin::platform {

using Environment = std::map<std::string, std::string>;

// Every NAME=value of the running process's environment. Entries without an
// "=" are skipped; of repeated names the first wins, as getenv() sees it.
Environment processEnvironment();

// Only the variables named in `names` that are set, each as getenv() sees
// it: what a reader of those few needs, without copying the rest.
Environment processEnvironment(std::span<const char* const> names);

// The value of `name` in `env`; "" when it is not set.
std::string valueOf(const Environment& env, const std::string& name);

}  // namespace tessavin::platform

#endif
