#include <dlfcn.h>
#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "connector/build_config.h"
#include "connector/platform/property_list.h"

namespace tessavin::platform::plist {

namespace {

// The parts of expat we call. The library is loaded the first time a
// document must be parsed and stays for the life of the process: a run
// that parses no XML never maps it.
struct Expat {
  decltype(&XML_ParserCreate) parserCreate;
  decltype(&XML_ParserFree) parserFree;
  decltype(&XML_SetUserData) setUserData;
  decltype(&XML_SetElementHandler) setElementHandler;
  decltype(&XML_SetCharacterDataHandler) setCharacterDataHandler;
  decltype(&XML_SetStartDoctypeDeclHandler) setStartDoctypeDeclHandler;
  decltype(&XML_SetSkippedEntityHandler) setSkippedEntityHandler;
  decltype(&XML_Parse) parse;
  decltype(&XML_StopParser) stopParser;
};

template <typename Function>
bool bind(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));  // NOLINT: dlsym's way
  return *function != nullptr;
}

// expat, or nullptr when it cannot be loaded: no XML can then be read.
const Expat* expat() {
  static const Expat* const loaded = []() -> const Expat* {
    void* library = ::dlopen(TESSAVIN_EXPAT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Expat functions{};
    Expat& f = functions;
    if (!bind(library, "XML_ParserCreate", &f.parserCreate) ||
        !bind(library, "XML_ParserFree", &f.parserFree) ||
        !bind(library, "XML_SetUserData", &f.setUserData) ||
        !bind(library, "XML_SetElementHandler", &f.setElementHandler) ||
        !bind(library, "XML_SetCharacterDataHandler", &f.setCharacterDataHandler) ||
        !bind(library, "XML_SetStartDoctypeDeclHandler", &f.setStartDoctypeDeclHandler) ||
        !bind(library, "XML_SetSkippedEntityHandler", &f.setSkippedEntityHandler) ||
        !bind(library, "XML_Parse", &f.parse) || !bind(library, "XML_StopParser", &f.stopParser))
      return nullptr;
    return &functions;
  }();
  return loaded;
}

// What an element is to a property list.
enum class Kind : std::uint8_t { plist, dict, array, key, string, scalar, boolean };

struct Element {
  const char* name;
  Kind kind;
};

constexpr Element kElements[] = {
    {"plist", Kind::plist},  {"dict", Kind::dict},     {"array", Kind::array},
    {"key", Kind::key},      {"string", Kind::string}, {"integer", Kind::scalar},
    {"real", Kind::scalar},  {"date", Kind::scalar},   {"data", Kind::scalar},
    {"true", Kind::boolean}, {"false", Kind::boolean},
};

bool isContainer(Kind k) { return k == Kind::plist || k == Kind::dict || k == Kind::array; }

// Follows the document element by element with an explicit stack, so depth
// costs memory in proportion to the file and never stack. Only the text of
// the top dictionary's keys and of the wanted array's strings is kept.
class XmlRead {
 public:
  XmlRead(const Expat& expat, XML_Parser parser, std::string_view key)
      : expat_(expat), parser_(parser), key_(key) {}

  static void onStart(void* self, const XML_Char* name, const XML_Char** /*attributes*/) {
    static_cast<XmlRead*>(self)->start(name);
  }
  static void onEnd(void* self, const XML_Char* /*name*/) { static_cast<XmlRead*>(self)->end(); }
  static void onText(void* self, const XML_Char* s, int length) {
    static_cast<XmlRead*>(self)->characters(std::string_view(s, static_cast<std::size_t>(length)));
  }
  // The usual "<!DOCTYPE plist PUBLIC ...>" names a definition that is never
  // fetched; an internal subset could declare entities, so it is refused.
  static void onDoctype(void* self, const XML_Char* /*name*/, const XML_Char* /*system*/,
                        const XML_Char* /*public*/, int hasInternalSubset) {
    if (hasInternalSubset != 0) static_cast<XmlRead*>(self)->fail();
  }
  // An entity that nothing here declares would otherwise vanish from the text.
  static void onSkippedEntity(void* self, const XML_Char* /*name*/, int /*parameter*/) {
    static_cast<XmlRead*>(self)->fail();
  }

  bool failed() const { return failed_; }
  std::optional<Value> result() && {
    if (failed_ || !found_) return std::nullopt;
    return std::move(found_);
  }

 private:
  struct Frame {
    Kind kind;
    bool valueDue = false;  // dict: a key was read and waits for its value
    bool filled = false;    // plist: its one value was read
    bool wanted = false;    // array: the value of the wanted key
  };

  void fail() {
    if (failed_) return;
    failed_ = true;
    expat_.stopParser(parser_, XML_FALSE);
  }

  // The top object lies in <plist>, or stands alone as the root.
  bool inTopDict() const {
    const std::size_t depth = stack_.size();
    return (depth == 1 && stack_[0].kind == Kind::dict) ||
           (depth == 2 && stack_[0].kind == Kind::plist && stack_[1].kind == Kind::dict);
  }

  void start(const char* name) {
    if (failed_) return;
    const Element* element = nullptr;
    for (const Element& e : kElements)
      if (std::strcmp(e.name, name) == 0) element = &e;
    if (element == nullptr) return fail();
    const Kind kind = element->kind;
    Frame frame{kind};
    collecting_ = false;
    if (stack_.empty()) {
      if (kind == Kind::key) return fail();
      stack_.push_back(frame);
      return;
    }
    Frame& parent = stack_.back();
    if (kind == Kind::plist || !isContainer(parent.kind)) return fail();
    if (parent.kind == Kind::dict) {
      if ((kind == Kind::key) == parent.valueDue) return fail();
      parent.valueDue = kind == Kind::key;
    } else if (kind == Kind::key || (parent.kind == Kind::plist && parent.filled)) {
      return fail();
    }
    parent.filled = true;

    if (inTopDict()) {
      if (kind == Kind::key) {
        collecting_ = true;
        text_.clear();
      } else if (keyIsWanted_) {
        keyIsWanted_ = false;
        // The last value under the key decides.
        found_.reset();
        if (kind == Kind::boolean) {
          found_ = std::strcmp(name, "true") == 0;
        } else if (kind == Kind::array) {
          frame.wanted = true;
          entries_.clear();
          entriesValid_ = true;
        }
      }
    } else if (parent.wanted) {
      if (kind == Kind::string) {
        collecting_ = true;
        text_.clear();
      } else {
        entriesValid_ = false;
      }
    }
    stack_.push_back(frame);
  }

  void end() {
    if (failed_) return;
    const Frame frame = stack_.back();
    stack_.pop_back();
    if (frame.kind == Kind::dict && frame.valueDue) return fail();
    if (collecting_) {
      if (frame.kind == Kind::key)
        keyIsWanted_ = text_ == key_;
      else if (entriesValid_)
        entries_.push_back(std::move(text_));
      text_.clear();
      collecting_ = false;
    }
    if (frame.wanted && entriesValid_) found_ = std::move(entries_);
  }

  void characters(std::string_view s) {
    if (failed_ || stack_.empty()) return;
    if (isContainer(stack_.back().kind)) {
      if (s.find_first_not_of(" \t\r\n") != std::string_view::npos) fail();
      return;
    }
    if (!collecting_) return;
    // A key longer than the wanted one is not it; keep no more of it.
    if (stack_.back().kind == Kind::key)
      s = s.substr(0, key_.size() + 1 - std::min(text_.size(), key_.size() + 1));
    text_.append(s);
  }

  const Expat& expat_;
  XML_Parser parser_;
  std::string_view key_;
  std::vector<Frame> stack_;
  std::string text_;
  bool collecting_ = false;
  bool keyIsWanted_ = false;
  std::vector<std::string> entries_;
  bool entriesValid_ = false;
  std::optional<Value> found_;
  bool failed_ = false;
};

}  // namespace

std::optional<Value> xmlValue(std::string_view bytes, std::string_view key) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const Expat* const xml = expat();
  if (xml == nullptr) return std::nullopt;
  const auto free = [xml](XML_Parser p) { xml->parserFree(p); };
  std::unique_ptr<XML_ParserStruct, decltype(free)> parser(xml->parserCreate(nullptr), free);
  if (!parser) return std::nullopt;
  XmlRead read(*xml, parser.get(), key);
  xml->setUserData(parser.get(), &read);
  xml->setElementHandler(parser.get(), &XmlRead::onStart, &XmlRead::onEnd);
  xml->setCharacterDataHandler(parser.get(), &XmlRead::onText);
  xml->setStartDoctypeDeclHandler(parser.get(), &XmlRead::onDoctype);
  xml->setSkippedEntityHandler(parser.get(), &XmlRead::onSkippedEntity);
  // The whole file in one call: the parser then never rescans a long token.
  if (xml->parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) !=
          XML_STATUS_OK ||
      read.failed())
    return std::nullopt;
  return std::move(read).result();
}

}  // namespace tessavin::platform::plist
