#include "cli/command_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "connector/connect.h"
#include "connector/disconnect.h"
#include "connector/platform/io.h"
#include "connector/platform/text.h"
#include "connector/state.h"
#include "connector/vault.h"

namespace tessavin::cli {

Mode chooseMode(const std::vector<std::string>& args) {
  if (args.empty() || args.front().rfind("--", 0) != 0) return Mode::window;
  return Mode::commandLine;
}

std::string shown(const std::string& path) { return platform::text::escaped(path); }

std::string quoted(const std::string& path) { return platform::text::inQuotes(path); }

std::string stateText(const Connector::State& state) {
  switch (state.stateCase()) {
    case Connector::State::Case::notInstalled:
      return "notInstalled";
    case Connector::State::Case::off:
      return "off";
    case Connector::State::Case::connected:
      return "connected";
    case Connector::State::Case::otherHost:
      return "otherHost(" + quoted(state.path()) + ")";
  }
  return "";
}

std::string noteLine(const Note& note, const std::string& browserId) {
  switch (note.topic) {
    case Note::Topic::sandboxed:
      // No browser id begins with "sandboxed", so a reader of "id: state"
      // lines is not misled.
      return "sandboxed: " + note.what.text();
    case Note::Topic::sharedManifest:
      return "shared: " + note.what.text();
    case Note::Topic::policy:
      return "policy: " + browserId + " ignores the helper's manifest: " + note.what.text() +
             " in " + quoted(note.file) + "; " + note.remedy.text();
    case Note::Topic::legacyPolicy:
      return "policy: " + browserId + ": " + quoted(note.file) + ": " + note.what.text() + "; " +
             note.remedy.text();
    case Note::Topic::unreadPolicy:
      return "policy: " + browserId + " may ignore the helper's manifest: " + quoted(note.file) +
             " is not read: " + note.what.text();
    case Note::Topic::unusableFolder:
      return "refused: " + browserId + ": " + note.what.text();
    case Note::Topic::foldersFile:
      break;
  }
  if (note.line == 0) return "folders: " + quoted(note.file) + ": " + note.what.text();
  return "folders: " + quoted(note.file) + " line " + std::to_string(note.line) + ": " +
         note.what.text();
}

namespace {

// The policy lines that follow `browser`'s own line.
void policyLines(const std::vector<Note>& notes, const Connector::Browser& browser,
                 const LineSink& line) {
  for (const Note& note : notes) {
    if (note.topic != Note::Topic::policy && note.topic != Note::Topic::unreadPolicy &&
        note.topic != Note::Topic::legacyPolicy && note.topic != Note::Topic::unusableFolder)
      continue;
    for (const std::string& id : note.browsers)
      if (id == browser.id) line(noteLine(note, id));
  }
}

void linesOf(const std::vector<Note>& notes, Note::Topic topic, const LineSink& line) {
  for (const Note& note : notes)
    if (note.topic == topic) line(noteLine(note));
}

int runConnect(const Connector& connector, const LineSink& line) {
  std::vector<Connector::Browser> written;
  try {
    written = connectAll(connector);
  } catch (const HelperError& e) {
    line(std::string("Error: ") + e.what());
    return 1;
  }
  // Written all the same: the policy may change, and the browser then
  // finds the manifest in place.
  const std::vector<Note> notes = tessavin::notes(connector, written);
  if (written.empty()) {
    line("No supported browser found.");
  } else {
    std::string names;
    for (const auto& browser : written) (names += names.empty() ? "" : ", ") += browser.name;
    line("Connected: " + names);
    // Each manifest once, also one that several of them read.
    for (const ManifestPlace& place : distinctManifests(written)) line("  " + shown(place.path));
    for (const auto& browser : written) policyLines(notes, browser, line);
  }
  linesOf(notes, Note::Topic::sharedManifest, line);
  // A home whose only browsers are sandboxed learns why none was found.
  linesOf(notes, Note::Topic::sandboxed, line);
  linesOf(notes, Note::Topic::foldersFile, line);
  return 0;
}

int runStatus(const Connector& connector, const LineSink& line) {
  line("host: " + shown(connector.intendedHostPath()) + " (" +
       (hostExists(connector) ? "present" : "MISSING") + ")");
  const Connector::VaultState vault = checkVault(connector);
  switch (vault.vaultCase()) {
    case Connector::VaultState::Case::found:
      line("vault: " + shown(vault.text()));
      break;
    case Connector::VaultState::Case::blocked:
      line("vault: blocked (" + vault.text() + ")");
      break;
    case Connector::VaultState::Case::missing:
      line("vault: not found");
      break;
  }
  // A browser of the table that is not installed has a line only when it
  // is always listed.
  std::vector<Connector::Browser> listed;
  std::vector<Connector::State> states;
  for (const auto& browser : connector.browsers()) {
    Connector::State now = state(connector, browser);
    if (browser.listing == Connector::Listing::whenInstalled &&
        now.stateCase() == Connector::State::Case::notInstalled)
      continue;
    listed.push_back(browser);
    states.push_back(std::move(now));
  }
  const std::vector<Note> notes = tessavin::notes(connector, listed);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Connector::Browser& browser = listed[i];
    // No browser id holds a blank or a quote: a script that reads
    // "id: state" lines takes this one for no browser of the table.
    if (browser.source == Connector::Source::foldersFile) {
      line("folder " + quoted(browser.name) + ": " + stateText(states[i]));
      policyLines(notes, browser, line);
      continue;
    }
    line(browser.id + ": " + stateText(states[i]));
    policyLines(notes, browser, line);
  }
  linesOf(notes, Note::Topic::sharedManifest, line);
  linesOf(notes, Note::Topic::sandboxed, line);
  linesOf(notes, Note::Topic::foldersFile, line);
  return 0;
}

}  // namespace

int runCommand(const std::string& word, const Connector& connector, const LineSink& line) {
  if (word == "--connect") return runConnect(connector, line);
  if (word == "--disconnect") {
    const std::vector<HelperError> stayed = disconnectAll(connector);
    for (const auto& failure : stayed) line(std::string("Error: ") + failure.what());
    if (!stayed.empty()) return 1;
    line("Disconnected.");
    return 0;
  }
  if (word == "--status") return runStatus(connector, line);
  line("Usage: Tessavin Browser Helper [--connect | --disconnect | --status]");
  return 2;
}

namespace {

// Writes all of `bytes` to `fd`, each attempt with the whole rest, so that
// a pipe takes a rest of at most PIPE_BUF bytes whole or not at all. A
// descriptor whose open file is non-blocking (a parent may share one so)
// is waited on for room, for at most `patience` after the last byte it
// took. True once everything went.
bool writeWaitingForRoom(int fd, std::string_view bytes, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point until = Clock::now() + patience;
  while (!bytes.empty()) {
    const ssize_t n =
        platform::retryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      until = Clock::now() + patience;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    // Ready, failed or interrupted, the next write says which.
    pollfd room{fd, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(left));
  }
  return true;
}

}  // namespace

bool writeLine(const std::string& text, std::chrono::milliseconds patience) {
  std::string bytes = platform::text::toValidUtf8(text);
  bytes += '\n';
  return writeWaitingForRoom(STDOUT_FILENO, bytes, patience);
}

}  // namespace tessavin::cli
