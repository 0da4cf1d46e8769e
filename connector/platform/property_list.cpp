#include "connector/platform/property_list.h"

#include <cstdint>

namespace tessavin::platform {

namespace {

using Strings = std::vector<std::string>;

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// --- XML ------------------------------------------------------------------

// A reader for the XML property-list format: elements, attributes (skipped),
// character data with the five named entities and numeric character
// references, CDATA sections, comments, processing instructions and a
// document type declaration. Anything else is malformed.
class XmlReader {
 public:
  explicit XmlReader(std::string_view s) : s_(s) {}

  std::optional<Strings> find(std::string_view key) {
    if (at("\xEF\xBB\xBF")) i_ += 3;
    if (!misc(true)) return std::nullopt;
    Tag tag;
    if (!openTag(tag)) return std::nullopt;
    if (tag.name == "plist") {
      if (tag.empty || !misc(false) || !openTag(tag)) return std::nullopt;
    }
    // Whatever follows the top-level value is not looked at.
    if (tag.name != "dict") return std::nullopt;
    if (tag.empty) return std::nullopt;
    bool found = false;
    std::optional<Strings> result;
    for (;;) {
      if (!misc(false)) return std::nullopt;
      if (at("</")) return closeTag("dict") && found ? result : std::nullopt;
      std::string name;
      if (!openTag(tag) || tag.name != "key" || !text(tag, &name)) return std::nullopt;
      if (!misc(false)) return std::nullopt;
      if (at("</")) continue;  // a key without a value adds nothing
      if (!openTag(tag)) return std::nullopt;
      if (name == key) {
        found = true;
        if (!stringArray(tag, result)) return std::nullopt;
      } else if (!skipValue(tag, 1)) {
        return std::nullopt;
      }
    }
  }

 private:
  struct Tag {
    std::string_view name;
    bool empty = false;  // <name/>
  };

  static constexpr int kMaxDepth = 256;

  bool at(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
  bool more() const { return i_ < s_.size(); }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void spaces() {
    while (more() && space(s_[i_])) ++i_;
  }
  bool skipPast(std::string_view end) {
    auto found = s_.find(end, i_);
    if (found == std::string_view::npos) return false;
    i_ = found + end.size();
    return true;
  }

  // White space, comments and processing instructions; at the top of the
  // document also the document type declaration.
  bool misc(bool prolog) {
    for (;;) {
      spaces();
      if (at("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (at("<?")) {
        if (!skipPast("?>")) return false;
      } else if (prolog && at("<!DOCTYPE")) {
        if (!doctype()) return false;
      } else {
        return true;
      }
    }
  }

  bool doctype() {
    int brackets = 0;
    char quote = 0;
    for (i_ += 9; more(); ++i_) {
      char c = s_[i_];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++i_;
        return true;
      }
    }
    return false;
  }

  static bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == ':' || c == '-' || c == '.';
  }

  std::string_view name() {
    std::size_t start = i_;
    while (more() && nameChar(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  // "<name attr='v' ...>" or "<name .../>".
  bool openTag(Tag& tag) {
    if (!more() || s_[i_] != '<') return false;
    ++i_;
    tag.name = name();
    tag.empty = false;
    if (tag.name.empty()) return false;
    for (;;) {
      bool spaced = more() && space(s_[i_]);
      spaces();
      if (at(">")) {
        ++i_;
        return true;
      }
      if (at("/>")) {
        i_ += 2;
        tag.empty = true;
        return true;
      }
      if (!spaced || name().empty()) return false;
      spaces();
      if (!at("=")) return false;
      ++i_;
      spaces();
      if (!more() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
      char quote = s_[i_++];
      auto end = s_.find(quote, i_);
      if (end == std::string_view::npos) return false;
      i_ = end + 1;
    }
  }

  bool closeTag(std::string_view wanted) {
    if (!at("</")) return false;
    i_ += 2;
    if (name() != wanted) return false;
    spaces();
    if (!at(">")) return false;
    ++i_;
    return true;
  }

  bool entity(std::string* out) {
    auto end = s_.find(';', i_);
    if (end == std::string_view::npos) return false;
    std::string_view ref = s_.substr(i_ + 1, end - i_ - 1);
    i_ = end + 1;
    char named = ref == "lt" ? '<' : ref == "gt" ? '>' : ref == "amp" ? '&'
               : ref == "quot" ? '"' : ref == "apos" ? '\'' : 0;
    if (named != 0) {
      if (out != nullptr) *out += named;
      return true;
    }
    if (ref.size() < 2 || ref[0] != '#') return false;
    bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t cp = 0;
    for (char c : digits) {
      int d = c >= '0' && c <= '9' ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (out != nullptr) appendUtf8(*out, cp);
    return true;
  }

  // The character data of an element that holds nothing else, up to and
  // including its end tag. `out` may be null to only check it.
  bool text(const Tag& tag, std::string* out) {
    if (tag.empty) return true;
    for (;;) {
      auto stop = s_.find_first_of("<&", i_);
      if (stop == std::string_view::npos) return false;
      if (out != nullptr) out->append(s_.substr(i_, stop - i_));
      i_ = stop;
      if (s_[i_] == '&') {
        if (!entity(out)) return false;
      } else if (at("<![CDATA[")) {
        auto end = s_.find("]]>", i_ + 9);
        if (end == std::string_view::npos) return false;
        if (out != nullptr) out->append(s_.substr(i_ + 9, end - i_ - 9));
        i_ = end + 3;
      } else if (at("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (at("<?")) {
        if (!skipPast("?>")) return false;
      } else {
        return closeTag(tag.name);
      }
    }
  }

  static bool textElement(std::string_view n) {
    return n == "string" || n == "key" || n == "integer" || n == "real" || n == "date" ||
           n == "data" || n == "true" || n == "false";
  }

  // Any value, checked and dropped.
  bool skipValue(const Tag& tag, int depth) {
    if (textElement(tag.name)) return tag.name != "key" && text(tag, nullptr);
    if (tag.name != "array" && tag.name != "dict") return false;
    if (tag.empty) return true;
    if (depth >= kMaxDepth) return false;
    bool keyNext = true;
    for (;;) {
      if (!misc(false)) return false;
      if (at("</")) return closeTag(tag.name);
      Tag child;
      if (!openTag(child)) return false;
      if (tag.name == "dict" && keyNext) {
        if (child.name != "key" || !text(child, nullptr)) return false;
      } else if (!skipValue(child, depth + 1)) {
        return false;
      }
      if (tag.name == "dict") keyNext = !keyNext;
    }
  }

  // The wanted key's value: its strings when it is an array of strings only.
  bool stringArray(const Tag& tag, std::optional<Strings>& result) {
    result.reset();
    if (tag.name != "array") return skipValue(tag, 1);
    Strings strings;
    bool onlyStrings = true;
    if (!tag.empty) {
      for (;;) {
        if (!misc(false)) return false;
        if (at("</")) {
          if (!closeTag("array")) return false;
          break;
        }
        Tag item;
        if (!openTag(item)) return false;
        if (item.name == "string") {
          std::string value;
          if (!text(item, &value)) return false;
          strings.push_back(std::move(value));
        } else {
          if (!skipValue(item, 2)) return false;
          onlyStrings = false;
        }
      }
    }
    if (onlyStrings) result = std::move(strings);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// --- Binary ("bplist00") ----------------------------------------------------

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view s) : s_(s) {}

  std::optional<Strings> find(std::string_view key) {
    if (!trailer()) return std::nullopt;
    std::size_t at = 0, count = 0;
    if (!object(root_, 0xD, at, count)) return std::nullopt;
    if (count > (end_ - at) / (2 * refSize_)) return std::nullopt;
    std::optional<std::uint64_t> value;
    for (std::size_t k = 0; k < count; ++k) {
      std::string name;
      if (!string(ref(at + k * refSize_), name)) return std::nullopt;
      if (name == key) value = ref(at + (count + k) * refSize_);
    }
    if (!value) return std::nullopt;
    if (!object(*value, 0xA, at, count)) return std::nullopt;
    if (count > (end_ - at) / refSize_) return std::nullopt;
    Strings strings;
    for (std::size_t k = 0; k < count; ++k) {
      std::string item;
      if (!string(ref(at + k * refSize_), item)) return std::nullopt;
      strings.push_back(std::move(item));
    }
    return strings;
  }

 private:
  std::uint64_t number(std::size_t at, std::size_t size) const {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(s_[at + k]);
    return v;
  }

  bool trailer() {
    if (s_.size() < 8 + 32 || s_.substr(0, 8) != "bplist00") return false;
    std::size_t t = s_.size() - 32;
    offsetSize_ = static_cast<unsigned char>(s_[t + 6]);
    refSize_ = static_cast<unsigned char>(s_[t + 7]);
    count_ = number(t + 8, 8);
    root_ = number(t + 16, 8);
    std::uint64_t table = number(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    if (count_ == 0 || root_ >= count_ || table < 8 || table > t) return false;
    if (count_ > (t - table) / offsetSize_) return false;
    table_ = static_cast<std::size_t>(table);
    end_ = table_;
    return true;
  }

  // The object reference stored at `at` (bounds already checked).
  std::uint64_t ref(std::size_t at) const { return number(at, refSize_); }

  // Finds object `index`; when its type nibble is `type`, sets `at` to its
  // payload and `count` to its length.
  bool object(std::uint64_t index, unsigned type, std::size_t& at, std::size_t& count) const {
    if (index >= count_) return false;
    std::uint64_t offset = number(table_ + static_cast<std::size_t>(index) * offsetSize_,
                                  offsetSize_);
    if (offset < 8 || offset >= end_) return false;
    at = static_cast<std::size_t>(offset);
    unsigned marker = static_cast<unsigned char>(s_[at++]);
    if ((marker >> 4) != type) return false;
    count = marker & 0xF;
    if (count == 0xF) {
      if (at >= end_) return false;
      unsigned intMarker = static_cast<unsigned char>(s_[at++]);
      if ((intMarker >> 4) != 0x1 || (intMarker & 0xF) > 3) return false;
      std::size_t size = std::size_t{1} << (intMarker & 0xF);
      if (size > end_ - at) return false;
      std::uint64_t n = number(at, size);
      at += size;
      if (n > end_) return false;
      count = static_cast<std::size_t>(n);
    }
    return true;
  }

  // An ASCII (0x5) or UTF-16 (0x6) string, as UTF-8.
  bool string(std::uint64_t index, std::string& out) const {
    std::size_t at = 0, count = 0;
    if (object(index, 0x5, at, count)) {
      if (count > end_ - at) return false;
      out.assign(s_.substr(at, count));
      return true;
    }
    if (!object(index, 0x6, at, count) || count > (end_ - at) / 2) return false;
    out.clear();
    for (std::size_t k = 0; k < count; ++k) {
      auto unit = static_cast<std::uint32_t>(number(at + 2 * k, 2));
      if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < count) {
        auto low = static_cast<std::uint32_t>(number(at + 2 * (k + 1), 2));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          ++k;
          continue;
        }
      }
      appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return true;
  }

  std::string_view s_;
  std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0, end_ = 0;
  std::uint64_t count_ = 0, root_ = 0;
};

}  // namespace

std::optional<std::vector<std::string>> stringArrayInPropertyList(std::string_view data,
                                                                  std::string_view key) {
  if (data.substr(0, 6) == "bplist") return BinaryReader(data).find(key);
  return XmlReader(data).find(key);
}

}  // namespace tessavin::platform
