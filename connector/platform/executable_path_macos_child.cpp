// A program for executable_path_macos_test.cpp: prints where it lies, then
// renames the file named in its first argument over its own executable and
// prints where it lies again, one line each ("" when it cannot tell).
#include <cstdio>

#include "connector/platform/bundle.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string before = tessavin::platform::executablePath();
  std::printf("%s\n", before.c_str());
  if (before.empty() || std::rename(argv[1], before.c_str()) != 0) return 1;
  std::printf("%s\n", tessavin::platform::executablePath().c_str());
  return 0;
}
