#include "connector/platform/property_list.h"

namespace tessavin::platform::plist {

bool xmlMayHold(std::string_view bytes, std::string_view key) {
  // A key's text is its bytes between the tags. XML can spell it otherwise
  // only through a reference, in UTF-16 (every '<' then comes with a NUL
  // byte), or split by a comment, a CDATA section or a processing
  // instruction; expat reads no other encoding that spells ASCII
  // differently. The declaration "<?xml" opens the file, after a byte-order
  // mark at most.
  constexpr std::size_t kAfterDeclarationOpens = 4;
  return bytes.find(key) != std::string_view::npos ||
         bytes.find_first_of(std::string_view("&\0", 2)) != std::string_view::npos ||
         bytes.find("<!-") != std::string_view::npos ||
         bytes.find("<![") != std::string_view::npos ||
         bytes.find("<?", kAfterDeclarationOpens) != std::string_view::npos;
}

std::optional<Value> value(std::string_view bytes, std::string_view key) {
  if (bytes.size() > kMaxFileSize) return std::nullopt;
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) return binaryValue(bytes, key);
  // A document that cannot hold the key is not parsed: the parser, loaded
  // only for a document that can, is then never loaded on most runs.
  if (!xmlMayHold(bytes, key)) return std::nullopt;
  return xmlValue(bytes, key);
}

std::optional<std::vector<std::string>> stringArray(std::string_view bytes, std::string_view key) {
  auto found = value(bytes, key);
  if (!found || !std::holds_alternative<std::vector<std::string>>(*found)) return std::nullopt;
  return std::get<std::vector<std::string>>(std::move(*found));
}

std::optional<bool> boolean(std::string_view bytes, std::string_view key) {
  auto found = value(bytes, key);
  if (!found || !std::holds_alternative<bool>(*found)) return std::nullopt;
  return std::get<bool>(*found);
}

}  // namespace tessavin::platform::plist
