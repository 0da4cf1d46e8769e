#include "connector/platform/text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace tessavin::platform::text {

namespace {

// Decodes one code point at `s[i]`; returns its length, or -1 when the bytes
// there are not a valid UTF-8 sequence (overlong forms and surrogates count
// as invalid).
int sequenceLength(std::string_view s, std::size_t i) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + i,
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  return n > 0 ? static_cast<int>(n) : -1;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    int n = sequenceLength(s, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string toValidUtf8(std::string_view s) {
  // Valid runs are appended whole, not a byte at a time: most of a path is
  // ASCII.
  std::string out;
  out.reserve(s.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    int n = sequenceLength(s, i);
    if (n > 0) {
      i += static_cast<std::size_t>(n);
      continue;
    }
    out.append(s.substr(run, i - run));
    out += "\xEF\xBF\xBD";  // U+FFFD
    run = ++i;
  }
  out.append(s.substr(run));
  return out;
}

namespace {

// The characters shown by name, with a backslash.
struct Named {
  char c;
  const char* shown;
};
constexpr Named kNamed[] = {
    {'\\', "\\\\"}, {'\0', "\\0"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}};
// Inside double quotes the quote marks are named too, so that the text
// ends where its closing quote stands.
constexpr Named kQuoteMarks[] = {{'"', "\\\""}, {'\'', "\\'"}};

// A byte that is neither named, nor a control character, nor the first of
// U+0080 to U+009F (C2, then the code itself), nor DEL.
bool shownAsItIs(unsigned char c, bool quoteMarks) {
  return c >= 0x20 && c != 0x7F && c != 0xC2 && c != '\\' &&
         !(quoteMarks && (c == '"' || c == '\''));
}

std::string escapedText(std::string_view s, bool quoteMarks) {
  const std::string valid = toValidUtf8(s);
  std::string out;
  out.reserve(valid.size() + 2);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    // Most of a text is shown as it is: such a run is appended whole.
    std::size_t plain = i;
    while (plain < valid.size() &&
           shownAsItIs(static_cast<unsigned char>(valid[plain]), quoteMarks))
      ++plain;
    if (plain != i) {
      out.append(valid, i, plain - i);
      i = plain - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(valid[i]);
    const Named* named = nullptr;
    for (const Named& n : kNamed)
      if (static_cast<unsigned char>(n.c) == c) named = &n;
    if (quoteMarks)
      for (const Named& n : kQuoteMarks)
        if (static_cast<unsigned char>(n.c) == c) named = &n;
    if (named != nullptr) {
      out += named->shown;
      continue;
    }
    unsigned code = c;
    if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      // U+0080 to U+009F: C2, then the code itself.
      code = static_cast<unsigned char>(valid[++i]);
    } else if (c >= 0x20 && c != 0x7F) {
      out += valid[i];
      continue;
    }
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\u{";
    out += kDigits[code >> 4];
    out += kDigits[code & 0xF];
    out += '}';
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view s) { return escapedText(s, false); }

std::string inQuotes(std::string_view s) { return "\"" + escapedText(s, true) + "\""; }

std::string nfc(std::string_view s) {
  // Pure ASCII is its own NFC form; skip the library call for it.
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii || s.size() > kMaxNormalisedSize || !isValidUtf8(s)) return std::string(s);
  utf8proc_uint8_t* result = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                        static_cast<utf8proc_ssize_t>(s.size()), &result,
                        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0 || result == nullptr) {
    std::free(result);
    return std::string(s);
  }
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
  return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(n));
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return nfc(a) == nfc(b);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return nfc(haystack).find(nfc(needle)) != std::string::npos;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  std::string a = nfc(s), b = nfc(suffix);
  return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
}

}  // namespace tessavin::platform::text
