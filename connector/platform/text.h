// Text as the connector compares it: Unicode canonical equivalence, no case
// folding, no trimming. Texts that are not valid UTF-8 are compared as bytes.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TEXT_H
#define TESSAVIN_CONNECTOR_PLATFORM_TEXT_H

#include <string>
#include <string_view>

namespace tessavin::platform::text {

// The NFC form of `s`; `s` unchanged when it is not valid UTF-8.
std::string nfc(std::string_view s);

bool equal(std::string_view a, std::string_view b);
bool contains(std::string_view haystack, std::string_view needle);
bool endsWith(std::string_view s, std::string_view suffix);

bool isValidUtf8(std::string_view s);
// `s` with every invalid UTF-8 sequence replaced by U+FFFD, so it can be
// shown or written where only valid UTF-8 may go.
std::string toValidUtf8(std::string_view s);

}  // namespace tessavin::platform::text

#endif
