#include "host/native_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "connector/build_config.h"
#include "connector/platform/files.h"

namespace tessavin::host {

namespace {

using nlohmann::json;

constexpr std::string_view kChromiumOriginPrefix = "chrome-extension://";

bool sendError(ByteSink& out, std::string_view code, std::string_view message) {
  return writeMessage(out, json{{"type", "error"}, {"code", code}, {"message", message}});
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0xf]);
  }
  return text;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                static_cast<int>(size));
  text.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  return text;
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool sendFileFailure(ByteSink& out, const std::string& action, const std::string& path,
                     int code) {
  if (code == ENOENT) return sendError(out, "vaultMissing", "No vault file was found.");
  return sendError(out, "vaultBlocked", platform::describeFailure(action, path, code));
}

// Streams the file at `path` as chunk messages and the closing vaultEnd. Only
// one chunk is held at a time. A failure part way is reported after the
// chunks already sent; the caller must then drop them.
bool sendVaultFile(const Connector& connector, ByteSink& out, const std::string& path) {
  auto opened = connector.fileSystem().openRegularFile(path);
  if (!opened) {
    if (opened.code() == ENOENT) return sendError(out, "vaultMissing", "No vault file was found.");
    return sendError(out, "vaultBlocked", opened.failure().sentence);
  }
  const platform::UniqueFd file = std::move(opened.value());

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    return sendError(out, "vaultBlocked", "The vault could not be hashed.");

  std::vector<unsigned char> chunk(vaultChunkSize);
  unsigned long long total = 0;
  for (long long index = 0;; ++index) {
    std::size_t filled = 0;
    while (filled < chunk.size()) {
      ssize_t n = ::read(file.get(), chunk.data() + filled, chunk.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return sendFileFailure(out, "read", path, errno);
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) break;
    EVP_DigestUpdate(digest.get(), chunk.data(), filled);
    total += filled;
    if (!writeMessage(out, json{{"type", "vaultChunk"},
                                {"index", index},
                                {"data", base64(chunk.data(), filled)}}))
      return false;
    if (filled < chunk.size()) break;
  }

  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int sumSize = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &sumSize);
  return writeMessage(out, json{{"type", "vaultEnd"}, {"size", total}, {"sha256", hex(sum, sumSize)}});
}

bool sendVault(const Connector& connector, ByteSink& out) {
  Connector::VaultState state = connector.checkVault();
  switch (state.vaultCase()) {
    case Connector::VaultState::Case::found:
      return sendVaultFile(connector, out, state.text());
    case Connector::VaultState::Case::blocked:
      return sendError(out, "vaultBlocked", state.text());
    case Connector::VaultState::Case::missing:
      break;
  }
  return sendError(out, "vaultMissing", "No vault file was found.");
}

}  // namespace

std::optional<Caller> callerFromArguments(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args[0];
  if (first.compare(0, kChromiumOriginPrefix.size(), kChromiumOriginPrefix) == 0) {
    std::string id = first.substr(kChromiumOriginPrefix.size());
    if (id.size() < 2 || id.back() != '/') return std::nullopt;
    id.pop_back();
    if (id.find('/') != std::string::npos) return std::nullopt;
    return Caller{Connector::Kind::chromium, id};
  }
  if (args.size() >= 2 && !args[1].empty()) return Caller{Connector::Kind::firefox, args[1]};
  return std::nullopt;
}

bool isAllowed(const Caller& caller, const Connector& connector) {
  if (caller.kind == Connector::Kind::firefox) return caller.id == Connector::firefoxExtensionId;
  const auto& ids = connector.chromiumIds();
  return std::find(ids.begin(), ids.end(), caller.id) != ids.end();
}

platform::Bundle bundleOfHost(const std::string& executablePath) {
  return platform::Bundle::holding(executablePath, platform::Bundle::kHelpersFolder);
}

bool answer(const Connector& connector, std::string_view request, ByteSink& out) {
  // The JSON reader stops at a NUL byte, so a request with one would be
  // taken for the text before it; a NUL is never valid JSON.
  json message = request.find('\0') == std::string_view::npos ? json::parse(request, nullptr, false)
                                                              : json(json::value_t::discarded);
  if (message.is_discarded()) return sendError(out, "badRequest", "The request is not valid JSON.");
  if (!message.is_object()) return sendError(out, "badRequest", "The request is not a JSON object.");
  auto type = message.find("type");
  if (type == message.end() || !type->is_string())
    return sendError(out, "badRequest", "The request has no \"type\" text.");

  const std::string& name = type->get_ref<const std::string&>();
  if (name == "hello") return writeMessage(out, json{{"type", "hello"}, {"version", TESSAVIN_VERSION}});
  if (name == "getVault") return sendVault(connector, out);
  // The type is not echoed: it could be as long as the request itself.
  return sendError(out, "badRequest", "The request type is not known.");
}

int run(const Connector& connector, const std::vector<std::string>& args, ByteSource& in,
        ByteSink& out) {
  auto caller = callerFromArguments(args);
  if (!caller || !isAllowed(*caller, connector)) {
    if (sendError(out, "forbidden", "This extension is not allowed to use the Tessavin vault bridge."))
      in.discardUntilEnd(refusalGrace);
    return 1;
  }
  for (;;) {
    Frame frame = readFrame(in);
    switch (frame.status) {
      case Frame::Status::end:
        return 0;
      case Frame::Status::truncated:
        sendError(out, "badRequest", "The input ended inside a message.");
        return 1;
      case Frame::Status::tooLarge:
        sendError(out, "badRequest",
                  "The request declares " + std::to_string(frame.declaredSize) +
                      " bytes; at most 1048576 are accepted.");
        return 1;
      case Frame::Status::message:
        if (!answer(connector, frame.body, out)) return 1;
        break;
    }
  }
}

}  // namespace tessavin::host
