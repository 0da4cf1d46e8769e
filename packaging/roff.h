// Text from the program's tables as the manual page writes it in roff, so
// that whatever a name or a path holds shows as text: nothing in it starts
// a request, an escape or a new line.
#ifndef TESSAVIN_PACKAGING_ROFF_H
#define TESSAVIN_PACKAGING_ROFF_H

#include <string>
#include <string_view>

#include "connector/platform/text.h"

namespace tessavin::roff {

// How a character is written: backslashes escaped; in paths also hyphens
// and quotes, and blanks unbreakable, so that a path never breaks across
// lines (one that does not fit runs past the margin, whole).
struct Escape {
  char c;
  const char* roff;
  bool inTextToo;
};
inline constexpr Escape kEscapes[] = {
    {'\\', "\\e", true}, {'-', "\\-", false}, {'"', "\\(dq", false}, {' ', "\\ ", false}};

inline std::string escapedAs(std::string_view s, bool path) {
  // One line, shown as the command line shows it (line feeds as \n).
  const std::string line = platform::text::escaped(s);
  std::string out;
  // A request begins with '.' or '\'' at the start of a line.
  if (!path && !line.empty() && (line.front() == '.' || line.front() == '\'')) out += "\\&";
  for (const char c : line) {
    const Escape* escape = nullptr;
    for (const Escape& e : kEscapes)
      if (e.c == c && (path || e.inTextToo)) escape = &e;
    if (escape != nullptr)
      out += escape->roff;
    else
      out += c;
  }
  return out;
}

// `s` as running text.
inline std::string text(std::string_view s) { return escapedAs(s, false); }

// `path` as one quoted argument of a macro.
inline std::string path(std::string_view path) { return "\"" + escapedAs(path, true) + "\""; }

}  // namespace tessavin::roff

#endif
