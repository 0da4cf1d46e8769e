#include "cli/command_line.h"

#include <unistd.h>

#include "connector/platform/io.h"
#include "connector/platform/text.h"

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

std::string policyLine(const Connector::Browser& browser, const PolicyBlock& block) {
  std::string what;
  switch (block.reason) {
    case PolicyBlock::Reason::userLevelHostsOff:
      what = "NativeMessagingUserLevelHosts is false";
      break;
    case PolicyBlock::Reason::blocksAll:
      what = "NativeMessagingBlocklist blocks every host";
      break;
    case PolicyBlock::Reason::blocksHost:
      what = "NativeMessagingBlocklist blocks " + std::string(Connector::hostName);
      break;
  }
  return "policy: " + std::string(browser.id) + " ignores the helper's manifest: " + what + " in " +
         quoted(block.file);
}

std::vector<std::string> folderNoteLines(const FoldersFile& file) {
  std::vector<std::string> lines;
  for (const FoldersNote& note : file.notes) {
    if (note.line == 0)
      lines.push_back("folders: " + quoted(file.path) + ": " + note.why);
    else
      lines.push_back("folders: " + quoted(file.path) + " line " + std::to_string(note.line) +
                      ": " + note.why);
  }
  return lines;
}

namespace {

int runConnect(const Connector& connector, const LineSink& line) {
  std::vector<Connector::Browser> written;
  try {
    written = connector.connectAll();
  } catch (const std::exception& e) {
    line(std::string("Error: ") + e.what());
    return 1;
  }
  if (written.empty()) {
    line("No supported browser found.");
  } else {
    std::string names;
    for (const auto& browser : written) (names += names.empty() ? "" : ", ") += browser.name;
    line("Connected: " + names);
    for (const auto& browser : written) line("  " + shown(connector.manifestURL(browser)));
    // Written all the same: the policy may change, and the browser then
    // finds the manifest in place.
    for (const auto& browser : written)
      if (auto block = connector.policyBlock(browser)) line(policyLine(browser, *block));
  }
  for (const std::string& note : folderNoteLines(connector.foldersFile())) line(note);
  return 0;
}

int runStatus(const Connector& connector, const LineSink& line) {
  line("host: " + shown(connector.intendedHostPath()) + " (" +
       (connector.hostExists() ? "present" : "MISSING") + ")");
  Connector::VaultState vault = connector.checkVault();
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
  for (const auto& browser : connector.browsers()) {
    const Connector::State state = connector.state(browser);
    // No browser id holds a blank or a quote: a script that reads
    // "id: state" lines takes this one for no browser of the table.
    if (browser.declared()) {
      line("folder " + quoted(std::string(browser.folder)) + ": " + stateText(state));
      continue;
    }
    if (browser.listing == Connector::Listing::whenInstalled &&
        state.stateCase() == Connector::State::Case::notInstalled)
      continue;
    line(std::string(browser.id) + ": " + stateText(state));
    if (auto block = connector.policyBlock(browser)) line(policyLine(browser, *block));
  }
  // No browser id begins with "sandboxed", so a reader of "id: state"
  // lines is not misled.
  for (const SandboxedInstall& install : connector.sandboxedInstalls())
    line("sandboxed: " + install.sentence());
  for (const std::string& note : folderNoteLines(connector.foldersFile())) line(note);
  return 0;
}

}  // namespace

int runCommand(const std::string& word, const Connector& connector, const LineSink& line) {
  if (word == "--connect") return runConnect(connector, line);
  if (word == "--disconnect") {
    const auto stayed = connector.disconnectAll();
    for (const auto& failure : stayed) line(std::string("Error: ") + failure.what());
    if (!stayed.empty()) return 1;
    line("Disconnected.");
    return 0;
  }
  if (word == "--status") return runStatus(connector, line);
  line("Usage: Tessavin Browser Helper [--connect | --disconnect | --status]");
  return 2;
}

bool writeLine(const std::string& text) {
  std::string bytes = platform::text::toValidUtf8(text);
  bytes += '\n';
  return platform::writeAll(STDOUT_FILENO, bytes) == 0;
}

}  // namespace tessavin::cli
