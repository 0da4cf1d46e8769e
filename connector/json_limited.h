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

// Whether arrays and objects in `text` nest at most `maxDepth` deep, brackets
// inside strings not counted. Linear, and stops at the first level too deep.
bool jsonNestsAtMost(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// The parsed value, or a discarded value (is_discarded()) when `text` is not
// JSON, holds a NUL byte (the library would stop there and take what came
// before for the whole text), opens more than `maxDepth` arrays and objects
// inside one another, or cannot be held in memory. Never throws.
nlohmann::json parseJsonLimited(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace tessavin

#endif
