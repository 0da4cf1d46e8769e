// The current user's home directory.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_HOME_H
#define TESSAVIN_CONNECTOR_PLATFORM_HOME_H

#include <string>

#include "connector/platform/environment.h"

namespace tessavin::platform {

// HOME from `env` when it is present and not empty (a relative value is made
// absolute against the current directory, nothing else is changed).
// Otherwise the account's home from the password database. Never the current
// directory: when the account has no entry the answer is "/nonexistent", a
// place where nothing is installed and nothing can be written.
std::string homeDirectory(const Environment& env);

// The password database's home directory for the process's user, or "" when
// there is no entry.
std::string accountHomeDirectory();
// The password database's login name for the process's user, or "" when
// there is no entry.
std::string accountName();

}  // namespace tessavin::platform

#endif
