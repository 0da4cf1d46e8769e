// Text as the connector compares it: Unicode canonical equivalence, no case
// folding, no trimming. Texts that are not valid UTF-8, and texts longer than
// kMaxNormalisedSize, are compared as bytes.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TEXT_H
#define TESSAVIN_CONNECTOR_PLATFORM_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tessavin::platform::text {

// Longer than any real path (PATH_MAX is 4096 bytes) or extension ID. Putting
// combining marks in canonical order takes time quadratic in their number,
// so a longer text is left as it is and compared by its bytes only.
inline constexpr std::size_t kMaxNormalisedSize = 4096;

// The NFC form of `s`; `s` unchanged when it is not valid UTF-8 or is longer
// than kMaxNormalisedSize.
std::string nfc(std::string_view s);

bool equal(std::string_view a, std::string_view b);
bool contains(std::string_view haystack, std::string_view needle);
bool endsWith(std::string_view s, std::string_view suffix);

bool isValidUtf8(std::string_view s);
// `s` with every invalid UTF-8 sequence replaced by U+FFFD, so it can be
// shown or written where only valid UTF-8 may go.
std::string toValidUtf8(std::string_view s);

// `s` as toValidUtf8() makes it, written so that it stays on one line and
// sends nothing to a terminal but text: a backslash becomes two, NUL, tab,
// line feed and carriage return become \0, \t, \n and \r, and every other
// control character (below U+0020, U+007F, U+0080 to U+009F) becomes
// \u{XX}, its code in two upper-case hexadecimal digits. Every path shown
// to the user is shown this way; quote marks stay as they are.
std::string escaped(std::string_view s);

// `s` escaped as above, with a backslash also before every double quote
// and apostrophe, between double quotes: for a path inside a line that
// others read up to its closing quote, such as otherHost("...").
std::string inQuotes(std::string_view s);

}  // namespace tessavin::platform::text

#endif
