#include "programs.h"

#include <cstring>
#include <sstream>

#include "testing/temp_home.h"

namespace tessavin::faults {

namespace {

platform::Environment preloaded(platform::Environment env, const std::string& log) {
  // An ASan-built program insists on its runtime coming first.
  std::string runtime = TESSAVIN_SANITIZER_RUNTIME;
  env["LD_PRELOAD"] = (runtime.empty() ? "" : runtime + ":") + TESSAVIN_FAULT_LIBRARY;
  env["TESSAVIN_FAULT_LOG"] = log;
  return env;
}

}  // namespace

const std::string& helperProgram() {
  static const std::string path = TESSAVIN_HELPER_PROGRAM;
  return path;
}

platform::Environment withFault(platform::Environment env, const Fault& fault,
                                const std::string& log) {
  env = preloaded(std::move(env), log);
  env["TESSAVIN_FAULT_CALL"] = fault.call;
  env["TESSAVIN_FAULT_MATCH"] = fault.match;
  env["TESSAVIN_FAULT_ERRNO"] = std::to_string(fault.error);
  env["TESSAVIN_FAULT_NTH"] = std::to_string(fault.nth);
  env["TESSAVIN_FAULT_TIMES"] = std::to_string(fault.times);
  env["TESSAVIN_FAULT_SHORT"] = std::to_string(fault.shortWrite);
  if (fault.signal != 0) env["TESSAVIN_FAULT_SIGNAL"] = std::to_string(fault.signal);
  return env;
}

platform::Environment withTrace(platform::Environment env, const std::string& match,
                                const std::string& log) {
  env = preloaded(std::move(env), log);
  env["TESSAVIN_TRACE_MATCH"] = match;
  return env;
}

std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> lines;
  if (!testing::exists(log)) return lines;
  std::istringstream in(testing::readFile(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string saveError(const std::string& path, int code) {
  return "Error: Could not save \xE2\x80\x9C" + path + "\xE2\x80\x9D: " + std::strerror(code) +
         ".\n";
}

}  // namespace tessavin::faults
