// Arbitrary bytes as the bundle's information property list, XML or binary:
// the reader must give an answer (or none) for anything, without crashing,
// leaking, hanging or recursing without bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "connector/platform/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view key : {"TSExtraChromiumExtensionIDs", "", "key"}) {
    auto strings = tessavin::platform::stringArrayInPropertyList(input, key);
    // What comes out was in the input or built from it: never more strings
    // than bytes.
    if (strings && strings->size() > size) {
      std::fprintf(stderr, "broken: more strings than input bytes\n");
      std::abort();
    }
  }
  return 0;
}
