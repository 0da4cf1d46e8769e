// One value read out of a property list (XML or binary) without building the
// list: the bundle's Info.plist is read for one array of strings, a managed
// preferences file for a boolean and two arrays, so the reader looks at the
// top dictionary's keys and the one value wanted and follows nothing else. Time and memory grow
// linearly with the file; no input, however nested, shared or long, makes it recurse, revisit an
// object or copy a text more than once.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_PROPERTY_LIST_H
#define TESSAVIN_CONNECTOR_PLATFORM_PROPERTY_LIST_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessavin::platform::plist {

// Far above any real Info.plist (a few KiB; 20,000 extension IDs in XML take
// about 1 MiB); a larger file is not read.
inline constexpr std::size_t kMaxFileSize = 4u << 20;
// How a binary list begins; anything else is taken for XML.
inline constexpr std::string_view kBinaryMagic = "bplist00";

// A value of the two kinds read: a boolean, or an array of strings.
using Value = std::variant<bool, std::vector<std::string>>;

// What the top dictionary of `bytes` holds under `key` (the last such key,
// when it is there twice): a boolean, or the strings of an array in their
// order (a binary list's array that names one string object several times
// gives it once). std::nullopt when `bytes` is larger than kMaxFileSize, is
// not a property list whose top object is a dictionary, lacks the key, or
// holds under it anything but a boolean or an array of strings of valid
// UTF-8 without NUL.
std::optional<Value> value(std::string_view bytes, std::string_view key);
// value() when it is an array of strings; std::nullopt otherwise.
std::optional<std::vector<std::string>> stringArray(std::string_view bytes, std::string_view key);
// value() when it is a boolean; std::nullopt otherwise.
std::optional<bool> boolean(std::string_view bytes, std::string_view key);

// The two halves of value(), without the size check.
//
// XML: the whole document must be well-formed XML in a property list's
// shape (known elements only, a dictionary's keys and values in turn, no
// text between elements); comments, processing instructions, CDATA
// sections, character references and the predefined entities are read as
// XML has them. A document type declaration is allowed without an internal
// subset: nothing declares an entity, and none is ever loaded from outside.
std::optional<Value> xmlValue(std::string_view bytes, std::string_view key);
// False only when no XML document of `bytes` can hold `key` (xmlValue() then
// answers std::nullopt): the key's bytes are absent, and nothing could spell
// them otherwise. value() parses only a document that may hold the key.
bool xmlMayHold(std::string_view bytes, std::string_view key);
// Binary: the trailer, the offset table's entries for the objects read, the
// top dictionary (every key a string) and the one value are checked; other
// values are neither followed nor checked. Texts may be ASCII objects (their
// bytes taken as UTF-8) or UTF-16 objects.
std::optional<Value> binaryValue(std::string_view bytes, std::string_view key);

}  // namespace tessavin::platform::plist

#endif
