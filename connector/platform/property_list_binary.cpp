#include <cstdint>

#include "connector/platform/property_list.h"
#include "connector/platform/text.h"

namespace tessavin::platform::plist {

namespace {

constexpr std::size_t kTrailerSize = 32;

// The object kinds this reader looks into, by the high nibble of their marker.
// Simple objects (kind 0) are told apart by the low nibble.
enum Kind : unsigned { kSimple = 0x0, kAscii = 0x5, kUtf16 = 0x6, kArray = 0xA, kDictionary = 0xD };
constexpr unsigned kFalse = 0x8, kTrue = 0x9;

// A big-endian unsigned number of `width` bytes (1 to 8) at `at`.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// An object's kind, and for the kinds above its length (in bytes, UTF-16
// units or entries) and where its bytes or references start.
struct Object {
  unsigned kind = 0;
  unsigned low = 0;  // the marker's low nibble
  std::size_t length = 0;
  std::size_t start = 0;
};

class BinaryList {
 public:
  explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

  std::optional<Value> read(std::string_view key) {
    if (!readTrailer()) return std::nullopt;
    auto dict = object(top_);
    if (!dict || dict->kind != kDictionary) return std::nullopt;
    std::vector<bool> keySeen(count_), keyMatches(count_);
    std::optional<std::uint64_t> value;
    for (std::size_t i = 0; i < dict->length; ++i) {
      const std::uint64_t k = refAt(dict->start, i);
      if (k >= count_) return std::nullopt;
      if (!keySeen[k]) {
        keySeen[k] = true;
        auto matches = isKey(k, key);
        if (!matches) return std::nullopt;
        keyMatches[k] = *matches;
      }
      if (keyMatches[k]) value = refAt(dict->start, dict->length + i);
    }
    if (!value || *value >= count_) return std::nullopt;
    auto array = object(*value);
    if (array && array->kind == kSimple && (array->low == kFalse || array->low == kTrue))
      return Value(array->low == kTrue);
    if (!array || array->kind != kArray) return std::nullopt;

    std::vector<std::string> out;
    std::vector<bool> seen(count_);
    // The bytes of the texts taken so far. Objects of a list that a writer
    // made never overlap, so theirs add up to less than the file; objects
    // whose offsets lead to the same bytes would be copied again and again.
    std::size_t taken = 0;
    for (std::size_t i = 0; i < array->length; ++i) {
      const std::uint64_t e = refAt(array->start, i);
      if (e >= count_) return std::nullopt;
      if (seen[e]) continue;
      seen[e] = true;
      auto entry = object(e);
      if (!entry) return std::nullopt;
      taken += entry->length * (entry->kind == kUtf16 ? 2 : 1);
      if (taken > bytes_.size()) return std::nullopt;
      std::string s;
      if (entry->kind == kAscii)
        s.assign(bytes_.substr(entry->start, entry->length));
      else if (entry->kind != kUtf16 || !utf16(*entry, s))
        return std::nullopt;
      // No browser can name an extension with a NUL or with bytes that are
      // not UTF-8, and a manifest cannot carry the latter.
      if (s.find('\0') != std::string::npos || !text::isValidUtf8(s)) return std::nullopt;
      out.push_back(std::move(s));
    }
    return Value(std::move(out));
  }

 private:
  bool readTrailer() {
    if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return false;
    const std::size_t trailer = bytes_.size() - kTrailerSize;
    offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
    refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
    const std::uint64_t count = bigEndian(bytes_, trailer + 8, 8);
    top_ = bigEndian(bytes_, trailer + 16, 8);
    const std::uint64_t table = bigEndian(bytes_, trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    // Every object takes at least one byte, so there are never more objects
    // than bytes; that also keeps the products below from overflowing.
    if (count == 0 || count > bytes_.size() || top_ >= count) return false;
    if (table < kBinaryMagic.size() || table > trailer || count * offsetSize_ > trailer - table)
      return false;
    count_ = static_cast<std::size_t>(count);
    table_ = static_cast<std::size_t>(table);
    return true;
  }

  // The `i`th reference of the list of references starting at `start`.
  std::uint64_t refAt(std::size_t start, std::size_t i) const {
    return bigEndian(bytes_, start + i * refSize_, refSize_);
  }

  // The object at index `index` (below count_), when it lies wholly between
  // the header and the offset table; only the kinds read here are measured.
  std::optional<Object> object(std::uint64_t index) const {
    const std::uint64_t at =
        bigEndian(bytes_, table_ + static_cast<std::size_t>(index) * offsetSize_, offsetSize_);
    if (at < kBinaryMagic.size() || at >= table_) return std::nullopt;
    std::size_t pos = static_cast<std::size_t>(at);
    const auto marker = static_cast<unsigned char>(bytes_[pos++]);
    Object o;
    o.kind = marker >> 4;
    o.low = marker & 0x0Fu;
    std::uint64_t length = marker & 0x0Fu;
    std::size_t unit = 0;  // bytes per element of the payload
    switch (o.kind) {
      case kAscii:
        unit = 1;
        break;
      case kUtf16:
        unit = 2;
        break;
      case kArray:
        unit = refSize_;
        break;
      case kDictionary:
        unit = 2 * refSize_;
        break;
      default:
        return o;
    }
    // A length of 15 or more follows the marker as an integer object.
    if (length == 0x0F) {
      if (pos >= table_) return std::nullopt;
      const auto intMarker = static_cast<unsigned char>(bytes_[pos++]);
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0Fu) > 3) return std::nullopt;
      const std::size_t width = std::size_t{1} << (intMarker & 0x0Fu);
      if (width > table_ - pos) return std::nullopt;
      length = bigEndian(bytes_, pos, width);
      pos += width;
    }
    if (length > (table_ - pos) / unit) return std::nullopt;
    o.length = static_cast<std::size_t>(length);
    o.start = pos;
    return o;
  }

  // Whether the key object at `index` is `key`; std::nullopt when it is not
  // a text. Looks at no more of it than `key` is long.
  std::optional<bool> isKey(std::uint64_t index, std::string_view key) const {
    auto o = object(index);
    if (!o || (o->kind != kAscii && o->kind != kUtf16)) return std::nullopt;
    if (o->kind == kAscii) return bytes_.substr(o->start, o->length) == key;
    // A UTF-16 unit is at least one byte of UTF-8.
    if (o->length > key.size()) return false;
    std::string s;
    return utf16(*o, s) && s == key;
  }

  // The UTF-16 (big-endian) text `o` as UTF-8 in `out`; false when it holds
  // a surrogate without its other half.
  bool utf16(const Object& o, std::string& out) const {
    out.reserve(o.length * 3);
    for (std::size_t i = 0; i < o.length; ++i) {
      std::uint32_t c = static_cast<std::uint32_t>(bigEndian(bytes_, o.start + 2 * i, 2));
      if (c >= 0xDC00 && c <= 0xDFFF) return false;
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 == o.length) return false;
        const auto low = static_cast<std::uint32_t>(bigEndian(bytes_, o.start + 2 * (i + 1), 2));
        if (low < 0xDC00 || low > 0xDFFF) return false;
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return true;
  }

  std::string_view bytes_;
  std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0, count_ = 0;
  std::uint64_t top_ = 0;
};

}  // namespace

std::optional<Value> binaryValue(std::string_view bytes, std::string_view key) {
  return BinaryList(bytes).read(key);
}

}  // namespace tessavin::platform::plist
