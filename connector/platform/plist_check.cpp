#include "connector/platform/plist_check.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tessavin::platform::plist {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

// A big-endian unsigned number of `width` bytes (1 to 8) at `at`.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

class BinaryWalk {
 public:
  explicit BinaryWalk(std::string_view bytes) : bytes_(bytes) {}

  bool run() {
    if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return false;
    const std::size_t trailer = bytes_.size() - kTrailerSize;
    offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
    refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
    const std::uint64_t count = bigEndian(bytes_, trailer + 8, 8);
    const std::uint64_t top = bigEndian(bytes_, trailer + 16, 8);
    const std::uint64_t table = bigEndian(bytes_, trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    // Every object takes at least one byte, so there are never more objects
    // than bytes; that also keeps the products below from overflowing.
    if (count == 0 || count > bytes_.size() || top >= count) return false;
    if (table < kBinaryMagic.size() || table > trailer || count * offsetSize_ > trailer - table)
      return false;
    count_ = count;
    table_ = static_cast<std::size_t>(table);

    std::vector<std::pair<std::uint64_t, std::size_t>> pending;  // object, depth
    std::size_t reached = 1;
    pending.emplace_back(top, 0);
    while (!pending.empty()) {
      auto [object, depth] = pending.back();
      pending.pop_back();
      std::size_t start = 0, refs = 0;
      if (!children(object, start, refs)) return false;
      if (refs == 0) continue;
      if (depth + 1 > kMaxDepth || refs > kMaxNodes - reached) return false;
      reached += refs;
      for (std::size_t i = 0; i < refs; ++i) {
        std::uint64_t child = bigEndian(bytes_, start + i * refSize_, refSize_);
        if (child >= count_) return false;
        pending.emplace_back(child, depth + 1);
      }
    }
    return true;
  }

 private:
  // Checks that the object lies inside the object area; for a container,
  // sets `start` to its first reference and `refs` to how many it holds.
  bool children(std::uint64_t object, std::size_t& start, std::size_t& refs) const {
    const std::uint64_t at =
        bigEndian(bytes_, table_ + static_cast<std::size_t>(object) * offsetSize_, offsetSize_);
    if (at < kBinaryMagic.size() || at >= table_) return false;
    std::size_t pos = static_cast<std::size_t>(at);
    const unsigned char marker = static_cast<unsigned char>(bytes_[pos++]);
    const unsigned kind = marker >> 4, low = marker & 0x0Fu;
    refs = 0;
    std::uint64_t length = low;
    // Objects with a count take it from the low nibble, or from an integer
    // object that follows when the nibble is 0xF.
    auto longCount = [&]() {
      if (low != 0x0F) return true;
      if (pos >= table_) return false;
      const unsigned char intMarker = static_cast<unsigned char>(bytes_[pos++]);
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0Fu) > 3) return false;
      const std::size_t width = std::size_t{1} << (intMarker & 0x0Fu);
      if (width > table_ - pos) return false;
      length = bigEndian(bytes_, pos, width);
      pos += width;
      return true;
    };
    std::uint64_t payload = 0;
    switch (kind) {
      case 0x0:
        payload = 0;
        break;  // null, booleans, fill
      case 0x1:
      case 0x2:  // integer, real
        if (low > 4) return false;
        payload = std::uint64_t{1} << low;
        break;
      case 0x3:
        payload = 8;
        break;  // date
      case 0x4:
      case 0x5:  // data, ASCII text
        if (!longCount()) return false;
        payload = length;
        break;
      case 0x6:  // UTF-16 text
        if (!longCount() || length > bytes_.size()) return false;
        payload = length * 2;
        break;
      case 0x8:
        payload = std::uint64_t{low} + 1;
        break;  // UID
      case 0xA:
      case 0xC:
      case 0xD:  // array, set, dictionary
        if (!longCount() || length > bytes_.size()) return false;
        payload = (kind == 0xD ? 2 * length : length) * refSize_;
        refs = static_cast<std::size_t>(kind == 0xD ? 2 * length : length);
        break;
      default:
        return false;
    }
    if (payload > table_ - pos) return false;
    // The library cuts a text at a NUL (or asserts on one), so a text
    // holding one would not be read as written.
    if (kind == 0x5 &&
        bytes_.substr(pos, static_cast<std::size_t>(payload)).find('\0') != std::string_view::npos)
      return false;
    if (kind == 0x6) {
      for (std::size_t i = pos; i < pos + payload; i += 2)
        if (bytes_[i] == '\0' && bytes_[i + 1] == '\0') return false;
    }
    start = pos;
    return true;
  }

  std::string_view bytes_;
  std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0;
  std::uint64_t count_ = 0;
};

// Counts elements as tags open and close. Declarations, processing
// instructions and comments open nothing; a tag ending in "/>" closes
// itself. Anything that looks like a tag is counted, so text the library
// would skip can only make the count stricter.
bool xmlWithinLimits(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return false;
  std::size_t depth = 0, nodes = 0;
  for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at)) {
    const std::size_t end = bytes.find('>', at);
    if (end == std::string_view::npos) return false;
    const char first = at + 1 < bytes.size() ? bytes[at + 1] : '\0';
    if (first == '/') {
      if (depth == 0) return false;
      --depth;
    } else if (first != '?' && first != '!') {
      if (++nodes > kMaxNodes) return false;
      if (bytes[end - 1] != '/' && ++depth > kMaxDepth) return false;
    }
    at = end;
  }
  return depth == 0;
}

}  // namespace

bool withinParserLimits(std::string_view bytes) {
  if (bytes.size() > kMaxFileSize) return false;
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) return BinaryWalk(bytes).run();
  return xmlWithinLimits(bytes);
}

}  // namespace tessavin::platform::plist
