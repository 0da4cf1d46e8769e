#include "connector/json_limited.h"

#include <new>

namespace tessavin {

namespace {

// Whether arrays and objects in `text` nest at most `maxDepth` deep, brackets
// inside strings not counted. Linear, and stops at the first level too deep.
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

}  // namespace

nlohmann::json parseJsonLimited(std::string_view text, std::size_t maxDepth, JsonRefusal* why) {
  JsonRefusal refusal = JsonRefusal::none;
  nlohmann::json value(nlohmann::json::value_t::discarded);
  if (!jsonNestsAtMost(text, maxDepth)) {
    refusal = JsonRefusal::tooDeep;
  } else if (text.find('\0') != std::string_view::npos) {
    refusal = JsonRefusal::notJson;
  } else {
    try {
      value = nlohmann::json::parse(text, nullptr, false);
      if (value.is_discarded()) refusal = JsonRefusal::notJson;
    } catch (const std::bad_alloc&) {
      refusal = JsonRefusal::outOfMemory;
    }
  }
  if (why != nullptr) *why = refusal;
  return value;
}

}  // namespace tessavin
