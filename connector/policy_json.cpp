#include "connector/policy_json.h"

namespace tessavin {

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::string> strictJsonFromPolicyText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Outside strings: the last byte of the last token written (0 before the
  // first), and where a comma waits in `out` to learn what follows it.
  char lastToken = 0;
  std::size_t comma = std::string::npos;
  char beforeComma = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return std::nullopt;
    if (inString) {
      if (c == '"') {
        inString = false;
        out += c;
      } else if (c == '\\') {
        if (i + 3 < text.size() && text[i + 1] == 'x' && isHexDigit(text[i + 2]) &&
            isHexDigit(text[i + 3])) {
          out += "\\u00";
          out += text[i + 2];
          out += text[i + 3];
          i += 3;
        } else {
          // The escaped byte goes as it is, a raw line break too: the
          // parser refuses what the browser refuses, and the pair is never
          // read as a new escape.
          out += c;
          if (i + 1 < text.size()) {
            if (text[i + 1] == '\0') return std::nullopt;
            out += text[++i];
          }
        }
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else {
        out += c;
      }
      continue;
    }
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      if (text[i + 1] == '/') {
        // To the line break, which stays as white space.
        const std::size_t end = text.find_first_of("\n\r", i + 2);
        i = (end == std::string_view::npos ? text.size() : end) - 1;
      } else {
        const std::size_t end = text.find("*/", i + 2);
        if (end == std::string_view::npos) return std::nullopt;
        i = end + 1;
      }
      // A NUL inside a comment is skipped by the browser as any other byte.
      out += ' ';
      continue;
    }
    if (isJsonSpace(c)) {
      out += c;
      continue;
    }
    if ((c == ']' || c == '}') && comma != std::string::npos && beforeComma != '[' &&
        beforeComma != '{' && beforeComma != ',')
      out[comma] = ' ';
    comma = std::string::npos;
    if (c == ',') {
      comma = out.size();
      beforeComma = lastToken;
    } else if (c == '"') {
      inString = true;
    }
    out += c;
    lastToken = c;
  }
  return out;
}

}  // namespace tessavin
