// The fuzz targets' one assertion: a broken property names itself on
// standard error and aborts, which the fuzzer reports as a crash with the
// input that caused it.
#ifndef TESSAVIN_FUZZ_CHECK_H
#define TESSAVIN_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

namespace tessavin::fuzz {

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace tessavin::fuzz

#endif  // TESSAVIN_FUZZ_CHECK_H
