#include "host/native_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "connector/build_config.h"
#include "connector/json_limited.h"
#include "connector/platform/files.h"
#include "connector/platform/io.h"
#include "connector/vault.h"
#include "host/platform.h"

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

// The host's own sentences, each written once.
constexpr std::string_view kNoVault = "No vault file was found.";
constexpr std::string_view kOutOfMemory = "The host ran out of memory reading the request.";

bool sendMissing(ByteSink& out) { return sendError(out, "vaultMissing", kNoVault); }

bool sendFailure(ByteSink& out, const platform::Failure& failure) {
  if (failure.code() == ENOENT) return sendMissing(out);
  return sendError(out, "vaultBlocked", HelperError::fileFailure(failure).what());
}

bool sendReadFailure(ByteSink& out, const std::string& path, int code) {
  return sendFailure(out, platform::failureOf(platform::Failure::Action::read, path, code));
}

// Whether nothing in its status shows a change between two looks at one open
// file: its size, its time stamps, and its link count (0 once it was
// replaced or removed).
bool unchanged(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_nlink == b.st_nlink && sameTimes(a, b);
}

// Streams the file at `path` as chunk messages and the closing vaultEnd. A
// failure part way is reported after the chunks already sent; the caller
// must then drop them. The password manager may rewrite or replace the file
// meanwhile: unless exactly its size was read, a second read found the same
// bytes, and it looks the same after that as before the first read, the
// bytes sent may mix two versions, or be an old one, and are not vouched
// for. The bytes are compared, not only the status: a file system whose
// clock counts whole seconds (or coarser ticks) shows no new time stamp for
// a rewrite within one tick.
bool sendVaultFile(const Setup& setup, ByteSink& out, const std::string& path) {
  auto opened = setup.files->openRegularFile(path);
  if (!opened) return sendFailure(out, opened.failure());
  const platform::UniqueFd file = std::move(opened.value());
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return sendReadFailure(out, path, errno);
  const auto size = static_cast<unsigned long long>(before.st_size);
  if (size > maxVaultSize)
    return sendError(out, "vaultTooLarge",
                     "The vault is larger than the " + std::to_string(maxVaultSize >> 30) +
                         " GiB the host hands out.");

  const StreamResult streamed = streamVault(file.get(), size, out);
  switch (streamed.end) {
    case StreamResult::End::writeFailed:
      return false;
    case StreamResult::End::noDigest:
      return sendError(out, "vaultBlocked", "The vault could not be hashed.");
    case StreamResult::End::readFailed:
      return sendReadFailure(out, path, streamed.error);
    case StreamResult::End::changed:
    case StreamResult::End::sent:
      break;
  }
  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return sendReadFailure(out, path, errno);
  if (streamed.end == StreamResult::End::changed || !unchanged(before, after))
    return sendError(out, "vaultChanged",
                     "The vault changed while it was being sent; ask for it again.");
  return writeMessage(out, json{{"type", "vaultEnd"},
                                {"size", size},
                                {"sha256", hex(streamed.sha256.data(), streamed.sha256.size())}});
}

bool sendVault(const Setup& setup, ByteSink& out) {
  const Connector::VaultState state = checkVault(*setup.files, setup.vaultCandidates);
  switch (state.vaultCase()) {
    case Connector::VaultState::Case::found:
      return sendVaultFile(setup, out, state.text());
    case Connector::VaultState::Case::blocked:
      return sendError(out, "vaultBlocked", state.text());
    case Connector::VaultState::Case::missing:
      break;
  }
  return sendMissing(out);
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

Setup setupFor(const platform::Environment& env, const platform::Bundle& bundle,
               platform::Layout layout) {
  return {vaultCandidatesFor(env, layout), allowedChromiumIds(bundle), platform::posixFileSystem()};
}

bool isAllowed(const Caller& caller, const Setup& setup) {
  if (caller.kind == Connector::Kind::firefox) return caller.id == Connector::firefoxExtensionId;
  const auto& ids = setup.chromiumIds;
  return std::find(ids.begin(), ids.end(), caller.id) != ids.end();
}

platform::Bundle bundleOfHost(const std::string& executablePath) {
  return platform::Bundle::holding(executablePath, platform::Bundle::kHelpersFolder);
}

bool answer(const Setup& setup, std::string_view request, ByteSink& out) {
  JsonRefusal refusal = JsonRefusal::none;
  const json message = parseJsonLimited(request, kMaxJsonDepth, &refusal);
  switch (refusal) {
    case JsonRefusal::none:
      break;
    case JsonRefusal::tooDeep:
      return sendError(out, "badRequest", "The request is nested too deeply.");
    case JsonRefusal::notJson:
      return sendError(out, "badRequest", "The request is not valid JSON.");
    case JsonRefusal::outOfMemory:
      return sendError(out, "badRequest", kOutOfMemory);
  }
  if (!message.is_object())
    return sendError(out, "badRequest", "The request is not a JSON object.");
  auto type = message.find("type");
  if (type == message.end() || !type->is_string())
    return sendError(out, "badRequest", "The request has no \"type\" text.");

  const std::string& name = type->get_ref<const std::string&>();
  if (name == "hello")
    return writeMessage(out, json{{"type", "hello"}, {"version", TESSAVIN_VERSION}});
  if (name == "getVault") return sendVault(setup, out);
  // The type is not echoed: it could be as long as the request itself.
  return sendError(out, "badRequest", "The request type is not known.");
}

int run(const Setup& setup, const std::vector<std::string>& args, ByteSource& in, ByteSink& out) {
  auto caller = callerFromArguments(args);
  if (!caller || !isAllowed(*caller, setup)) {
    if (sendError(out, "forbidden",
                  "This extension is not allowed to use the Tessavin vault bridge."))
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
                      " bytes; at most " + std::to_string(maxMessageSize) + " are accepted.");
        return 1;
      case Frame::Status::message: {
        bool answered = false;
        try {
          answered = answer(setup, frame.body, out);
        } catch (const std::bad_alloc&) {
          answered = sendError(out, "badRequest", kOutOfMemory);
        }
        if (!answered) return 1;
        break;
      }
    }
  }
}

}  // namespace tessavin::host
