// pellorn-native-host: the program a browser starts, through the manifest the
// helper writes, when the Tessavin extension asks for the vault. It answers
// requests on the native-messaging channel:
//
//   {"type":"hello"}     -> {"type":"hello","version":"..."}
//   {"type":"getVault"}  -> {"type":"vaultChunk","index":N,"data":"<base64>"}...
//                           then {"type":"vaultEnd","size":N,"sha256":"<hex>"}
//   anything else        -> {"type":"error","code":"badRequest",...}
//
// Failures are {"type":"error","code":C,"message":M} with C one of
// "badRequest", "forbidden", "vaultMissing", "vaultBlocked", "vaultTooLarge"
// and "vaultChanged" (the file changed while it was sent; the chunks already
// sent must be dropped).
#ifndef TESSAVIN_HOST_NATIVE_HOST_H
#define TESSAVIN_HOST_NATIVE_HOST_H

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/connector.h"
#include "connector/platform/bundle.h"
#include "connector/platform/environment.h"
#include "connector/platform/file_system.h"
#include "connector/platform/layout.h"
#include "host/native_messaging.h"
#include "host/vault_stream.h"

namespace tessavin::host {

// The largest vault the host sends (2 GiB); a larger file is refused unread
// with "vaultTooLarge".
inline constexpr unsigned long long maxVaultSize = 2ull << 30;

// The extension that started the host, as the browser names it.
struct Caller {
  Connector::Kind kind;
  std::string id;
  bool operator==(const Caller&) const = default;
};

// The caller from the host's arguments (program path left out). Browsers of
// the Chromium family pass the extension's origin, "chrome-extension://ID/",
// first; Firefox passes the manifest's path, then the add-on ID. Anything
// else names no caller.
std::optional<Caller> callerFromArguments(const std::vector<std::string>& args);

// What the host learns once, at its start: where the vault may lie and
// which callers it serves. It needs nothing else of the helper, and builds
// no Connector.
struct Setup {
  std::array<std::string, 2> vaultCandidates;
  // The two built-in IDs first, then the bundle's extras.
  std::vector<std::string> chromiumIds;
  std::shared_ptr<const platform::FileSystem> files = platform::posixFileSystem();
};

// The vault's places for the user of `env` (connector/vault.h), and the
// Chromium IDs `bundle` allows (connector/connector.h). The bundle's property
// list is read only when the bundle passes the trust rule: otherwise anybody
// who could change it could let an extension of their own read the vault.
Setup setupFor(const platform::Environment& env, const platform::Bundle& bundle,
               platform::Layout layout = platform::buildLayout);

// Whether this caller is let in: one of the setup's chromiumIds for the
// Chromium family, Connector::firefoxExtensionId for Firefox. IDs compare
// exactly.
bool isAllowed(const Caller& caller, const Setup& setup);

// The bundle that holds a host at "<root>/Contents/Helpers/<name>": <root>,
// whose property list is read only when the host and its folders pass
// platform::examinePath(). A host anywhere else has no bundle.
platform::Bundle bundleOfHost(const std::string& executablePath);

// Answers one request (the body of one message). Returns false when the sink
// failed. May throw std::bad_alloc; run() answers that with badRequest.
bool answer(const Setup& setup, std::string_view request, ByteSink& out);

// How long a refused caller's browser is given to hang up before the host
// exits anyway. A browser may drop what a host wrote if the host has already
// exited by the time it reads, so the refusal waits for the browser's end of
// input (throwing away whatever it sends) before exiting.
inline constexpr std::chrono::milliseconds refusalGrace{5000};

// The whole life of the host: checks the caller, then answers every message
// until the input ends. Returns the exit status: 0 when the input ended
// cleanly, 1 after refusing the caller, an oversized or cut-off message, or
// a failed write.
int run(const Setup& setup, const std::vector<std::string>& args, ByteSource& in, ByteSink& out);

}  // namespace tessavin::host

#endif
