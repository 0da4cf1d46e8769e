// Test support for running the built programs under injected faults: where
// the programs and the fault-injection library are, and the environment that
// loads the library into a child process.
#ifndef TESSAVIN_TESTS_SYSTEM_PROGRAMS_H
#define TESSAVIN_TESTS_SYSTEM_PROGRAMS_H

#include <cerrno>
#include <string>
#include <vector>

#include "connector/platform/environment.h"

namespace tessavin::faults {

// The helper program inside the built bundle.
const std::string& helperProgram();

// One system call made to fail; see fault_injection.cpp for the meaning.
struct Fault {
  std::string call;   // "open", "write", "fsync", "close", "rename", ...
  std::string match;  // counted only on paths holding this text ("" = all)
  int error = EIO;
  long nth = 1;
  long times = 1;        // 0 = every call from the nth on
  long shortWrite = -1;  // write: the first failing call writes this much
  int signal = 0;        // instead of failing, the call raises this signal
                         // and then goes through
};

// `env` with the fault-injection library preloaded (after the sanitizer's
// runtime in a sanitized build), the fault set, and the record going to
// `log`.
platform::Environment withFault(platform::Environment env, const Fault& fault,
                                const std::string& log);
// `env` with the library preloaded to record open, read and close on paths
// holding `match`, into `log`.
platform::Environment withTrace(platform::Environment env, const std::string& match,
                                const std::string& log);

// The lines of the record at `log` ("" when nothing was recorded).
std::vector<std::string> logLines(const std::string& log);

// The sentence the helper prints for a failed save of `path`.
std::string saveError(const std::string& path, int code);

}  // namespace tessavin::faults

#endif
