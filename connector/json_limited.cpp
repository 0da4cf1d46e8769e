#include "connector/json_limited.h"

#include <new>

namespace tessavin {

// Follows strings as the JSON lexer does, so every bracket counted here is
// one the parser would take as structure; a text that is not JSON may be
// counted wrongly, but the parser refuses it anyway.
bool jsonNestsAtMost(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

nlohmann::json parseJsonLimited(std::string_view text, std::size_t maxDepth) {
  nlohmann::json refused(nlohmann::json::value_t::discarded);
  if (text.find('\0') != std::string_view::npos || !jsonNestsAtMost(text, maxDepth)) return refused;
  try {
    return nlohmann::json::parse(text, nullptr, false);
  } catch (const std::bad_alloc&) {
    return refused;
  }
}

}  // namespace tessavin
