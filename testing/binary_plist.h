// Test support: binary property lists made byte by byte, so that tests can
// build the malformed and hostile ones no writer would produce.
#ifndef TESSAVIN_TESTING_BINARY_PLIST_H
#define TESSAVIN_TESTING_BINARY_PLIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessavin::testing {

// A binary property list of `objects` (each given whole, with references of
// `refSize` bytes already in it) whose top object is the first.
inline std::string binaryPlist(const std::vector<std::string>& objects, int refSize) {
  std::string out = "bplist00";
  std::vector<std::uint32_t> offsets;
  for (const std::string& o : objects) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out += o;
  }
  const auto table = static_cast<std::uint64_t>(out.size());
  for (std::uint32_t at : offsets)
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((at >> shift) & 0xFF);
  out += std::string(6, '\0');
  out += static_cast<char>(4);
  out += static_cast<char>(refSize);
  for (std::uint64_t v : {std::uint64_t{objects.size()}, std::uint64_t{0}, table})
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  return out;
}

inline std::string ref(std::size_t index, int refSize) {
  std::string out;
  for (int shift = 8 * (refSize - 1); shift >= 0; shift -= 8)
    out += static_cast<char>((index >> shift) & 0xFF);
  return out;
}

// An object's marker for `kind` (the high nibble) and `count`; a count of 15
// and more follows the marker as an integer object.
inline std::string objectHead(unsigned kind, std::size_t count) {
  if (count < 15) return std::string(1, static_cast<char>((kind << 4) | count));
  int width = 0;  // 1 << width bytes
  while (width < 3 && (static_cast<std::uint64_t>(count) >> (8 << width)) != 0) ++width;
  std::string out(1, static_cast<char>((kind << 4) | 0x0F));
  out += static_cast<char>(0x10 | width);
  for (int shift = 8 * ((1 << width) - 1); shift >= 0; shift -= 8)
    out += static_cast<char>((static_cast<std::uint64_t>(count) >> shift) & 0xFF);
  return out;
}

inline std::string asciiObject(const std::string& s) { return objectHead(0x5, s.size()) + s; }

// A text of UTF-16 units, stored big-endian.
inline std::string utf16Object(const std::u16string& s) {
  std::string out = objectHead(0x6, s.size());
  for (char16_t unit : s) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
  }
  return out;
}

inline std::string arrayObject(const std::vector<std::size_t>& refs, int refSize) {
  std::string out = objectHead(0xA, refs.size());
  for (std::size_t r : refs) out += ref(r, refSize);
  return out;
}

// A dictionary {key: <object 2>} followed by `rest` (object 2 onwards).
inline std::vector<std::string> keyedList(const std::string& key,
                                          const std::vector<std::string>& rest, int refSize) {
  std::vector<std::string> objects = {"\xD1" + ref(1, refSize) + ref(2, refSize), asciiObject(key)};
  objects.insert(objects.end(), rest.begin(), rest.end());
  return objects;
}

// Arrays inside arrays, `depth` deep, the innermost holding one text.
inline std::string binaryNesting(const std::string& key, std::size_t depth) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < depth; ++i) rest.push_back("\xA1" + ref(i + 3, 4));
  rest.push_back(asciiObject("x"));
  return binaryPlist(keyedList(key, rest, 4), 4);
}

// Arrays that each hold the next one twice: tiny on disk, 2^levels nodes
// once every reference is followed.
inline std::string binarySharedChildren(const std::string& key, std::size_t levels) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < levels; ++i) rest.push_back("\xA2" + ref(i + 3, 1) + ref(i + 3, 1));
  rest.push_back(asciiObject("x"));
  return binaryPlist(keyedList(key, rest, 1), 1);
}

// An array of `texts` objects whose offsets all lead to one text of
// `length` bytes: small on disk, `texts` times `length` bytes once each
// object is copied.
inline std::string binarySameText(const std::string& key, std::size_t texts, std::size_t length) {
  std::vector<std::size_t> refs;
  for (std::size_t i = 0; i < texts; ++i) refs.push_back(3 + i);
  const std::string one = binaryPlist(
      keyedList(key, {arrayObject(refs, 4), asciiObject(std::string(length, 'o'))}, 4), 4);
  // Four objects, four offsets of four bytes; the text's offset is the last.
  const std::size_t table = one.size() - 32 - 4 * 4;
  const std::string textOffset = one.substr(table + 3 * 4, 4);
  std::string out = one.substr(0, table + 4 * 4);
  for (std::size_t i = 1; i < texts; ++i) out += textOffset;
  out += one.substr(one.size() - 32, 8);
  const std::uint64_t count = 3 + texts;
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((count >> shift) & 0xFF);
  out += one.substr(one.size() - 16);
  return out;
}

}  // namespace tessavin::testing

#endif
