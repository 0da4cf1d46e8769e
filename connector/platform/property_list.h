// One value read out of a property list (XML or binary) without building the
// list: the bundle's Info.plist is read only for one array of strings, so
// the reader looks at the top dictionary's keys and that one array and
// follows nothing else. Time and memory grow linearly with the file; no
// input, however nested, shared or long, makes it recurse, revisit an
// object or copy a text more than once.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_PROPERTY_LIST_H
#define TESSAVIN_CONNECTOR_PLATFORM_PROPERTY_LIST_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavin::platform::plist {

// Far above any real Info.plist (a few KiB; 20,000 extension IDs in XML take
// about 1 MiB); a larger file is not read.
inline constexpr std::size_t kMaxFileSize = 4u << 20;
// How a binary list begins; anything else is taken for XML.
inline constexpr std::string_view kBinaryMagic = "bplist00";

// The strings of the array that the top dictionary of `bytes` holds under
// `key` (the last such key, when it is there twice), in their order; a
// binary list's array that names one string object several times gives it
// once. std::nullopt when `bytes` is larger than kMaxFileSize, is not a
// property list whose top object is a dictionary, lacks the key, or holds
// under it anything but an array of strings of valid UTF-8 without NUL.
std::optional<std::vector<std::string>> stringArray(std::string_view bytes, std::string_view key);

// The two halves of stringArray(), without the size check.
//
// XML: the whole document must be well-formed XML in a property list's
// shape (known elements only, a dictionary's keys and values in turn, no
// text between elements); comments, processing instructions, CDATA
// sections, character references and the predefined entities are read as
// XML has them. A document type declaration is allowed without an internal
// subset: nothing declares an entity, and none is ever loaded from outside.
std::optional<std::vector<std::string>> xmlStringArray(std::string_view bytes,
                                                       std::string_view key);
// Binary: the trailer, the offset table's entries for the objects read, the
// top dictionary (every key a string) and the one array are checked; other
// values are neither followed nor checked. Texts may be ASCII objects (their
// bytes taken as UTF-8) or UTF-16 objects.
std::optional<std::vector<std::string>> binaryStringArray(std::string_view bytes,
                                                          std::string_view key);

}  // namespace tessavin::platform::plist

#endif
