#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace {

constexpr std::string_view kDescription =
    "Tessavin vault bridge (moves encrypted vault bytes only)";

}  // namespace

nlohmann::json Connector::manifest(const Browser& browser) const {
  // nlohmann::json keeps object members in a sorted map, so serialising it
  // puts the allowed list first, as browsers and our own readers expect.
  nlohmann::json m = nlohmann::json::object();
  m["name"] = std::string(hostName);
  m["description"] = std::string(kDescription);
  m["path"] = hostPath_;
  m["type"] = "stdio";
  if (browser.kind == Kind::chromium) {
    nlohmann::json origins = nlohmann::json::array();
    for (const std::string& id : chromiumIds_) origins.push_back("chrome-extension://" + id + "/");
    m["allowed_origins"] = std::move(origins);
  } else {
    m["allowed_extensions"] = nlohmann::json::array({std::string(firefoxExtensionId)});
  }
  return m;
}

std::string Connector::manifestData(const Browser& browser) const {
  const std::string& own = ownData(browser.kind);
  return own.empty() ? serialise(browser) : own;
}

namespace {

// `text` as a JSON string, as the JSON library writes it: quotes,
// backslashes and control characters escaped, "/" and DEL plain. ASCII only.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;  // start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

// Written, a manifest over the read cap would read as no manifest, and
// --disconnect would leave it. Only IDs that no browser uses (full of
// characters JSON must escape) get there.
std::string withinReadCap(std::string data, const std::string& browserName, std::size_t extras) {
  if (data.size() > kManifestSizeLimit)
    throw SerializationError("The manifest for " + browserName +
                             " cannot be written: the extra extension IDs of Info.plist (" +
                             std::to_string(extras) + ") would make it larger than " +
                             std::to_string(kManifestSizeLimit >> 20) +
                             " MiB, the most a manifest may hold.");
  return data;
}

bool isAscii(std::string_view text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

}  // namespace

std::string Connector::serialise(const Browser& browser) const {
  const auto extraIds = [&] { return chromiumIds_.size() - builtInChromiumIds.size(); };
  // Written as text when every text is ASCII: byte for byte what the JSON
  // library makes of manifest() below, at a tenth of the cost. Other texts
  // go through the library, which also checks that they are UTF-8.
  bool ascii = isAscii(hostPath_);
  for (const std::string& id : chromiumIds_) ascii = ascii && isAscii(id);
  if (ascii) {
    std::string out;
    out.reserve(320 + hostPath_.size() + chromiumIds_.size() * 64);
    out += "{\n  \"";
    if (browser.kind == Kind::chromium) {
      out += "allowed_origins\": [";
      for (std::size_t i = 0; i < chromiumIds_.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        appendJsonString(out, "chrome-extension://" + chromiumIds_[i] + "/");
      }
    } else {
      out += "allowed_extensions\": [\n    ";
      appendJsonString(out, firefoxExtensionId);
    }
    out += "\n  ],\n  \"description\": ";
    appendJsonString(out, kDescription);
    out += ",\n  \"name\": ";
    appendJsonString(out, hostName);
    out += ",\n  \"path\": ";
    appendJsonString(out, hostPath_);
    out += ",\n  \"type\": \"stdio\"\n}";
    return withinReadCap(std::move(out), std::string(browser.name), extraIds());
  }
  std::string data;
  try {
    // nlohmann never escapes "/", and writes other characters as UTF-8.
    data = manifest(browser).dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    throw SerializationError(
        "The manifest for " + std::string(browser.name) +
        " cannot be written: the host path or an extension ID is not valid UTF-8 text (" +
        platform::text::toValidUtf8(hostPath_) + ").");
  }
  return withinReadCap(std::move(data), std::string(browser.name), extraIds());
}

}  // namespace tessavin
