// Test support: runs a program as a child process with an environment of the
// test's choosing and collects what it wrote.
#ifndef TESSAVIN_CONNECTOR_TESTING_CHILD_PROCESS_H
#define TESSAVIN_CONNECTOR_TESTING_CHILD_PROCESS_H

#include <string>
#include <vector>

#include "connector/platform/environment.h"

namespace tessavin::testing {

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs `program` with `args` (argument 0 is `program`) and exactly `env` as
// its environment, feeding `input` to its standard input. Gives up, killing
// the child, after `timeoutSeconds`; status is then -1.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const platform::Environment& env, const std::string& input = "",
                     int timeoutSeconds = 30);

}  // namespace tessavin::testing

#endif
