// The current user's home directory.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_HOME_H
#define TESSAVIN_CONNECTOR_PLATFORM_HOME_H

#include <sys/types.h>

#include <string>

#include "connector/platform/environment.h"

namespace tessavin::platform {

// HOME from `env` when it is an absolute path, unchanged. Otherwise (absent,
// empty or relative) the account's home from the password database. Never
// the current directory: when the account has no entry the answer is
// "/nonexistent", a place where nothing is installed and nothing can be
// written.
std::string homeDirectory(const Environment& env);

// The password database's home directory for the process's user, or "" when
// there is no entry.
std::string accountHomeDirectory();
// The password database's login name for the process's user, or "" when
// there is no entry.
std::string accountName();
// The password database's name for `uid`, or "user <uid>" when there is no
// entry.
std::string userName(uid_t uid);

}  // namespace tessavin::platform

#endif
