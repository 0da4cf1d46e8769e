// Reading JSON that may come from anyone: a manifest on disk, a request from
// a browser. The JSON library builds one value per nesting level and grows
// without limit, so a file of nothing but "[" takes a gigabyte; nesting is
// bounded here before the library sees the text, and running out of memory
// is taken as "not JSON".
#ifndef TESSAVIN_CONNECTOR_JSON_LIMITED_H
#define TESSAVIN_CONNECTOR_JSON_LIMITED_H

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tessavin {

// Far beyond anything we read: a manifest nests two deep, a request one.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Why parseJsonLimited() gave a discarded value.
enum class JsonRefusal {
  none,         // the value is the text's
  tooDeep,      // more than the allowed depth of arrays and objects
  notJson,      // not JSON, or a NUL byte in it
  outOfMemory,  // the value could not be held in memory
};

// The parsed value, or a discarded value (is_discarded()) when `text` opens
// more than `maxDepth` arrays and objects inside one another, is not JSON,
// holds a NUL byte (the library would stop there and take what came before
// for the whole text), or cannot be held in memory; `*why` (when given) says
// which, the depth checked first. Never throws.
nlohmann::json parseJsonLimited(std::string_view text, std::size_t maxDepth = kMaxJsonDepth,
                                JsonRefusal* why = nullptr);

}  // namespace tessavin

#endif
