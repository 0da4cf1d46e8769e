// Command-line mode: the choice of mode, the three commands, their lines and
// exit statuses.
#ifndef TESSAVIN_CLI_COMMAND_LINE_H
#define TESSAVIN_CLI_COMMAND_LINE_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "connector/connector.h"
#include "connector/notes.h"

namespace tessavin::cli {

enum class Mode { commandLine, window };

// Command-line mode when the first argument begins with "--"; the window
// app otherwise (no argument, a plain word, the system's "-psn_..." or
// "-NS..." launch arguments).
Mode chooseMode(const std::vector<std::string>& args);

// Receives one output line, without its line feed.
using LineSink = std::function<void(const std::string&)>;

// Runs `word` ("--connect", "--disconnect", "--status"; anything else gives
// the usage line) against `connector`, handing each output line to `line`.
// Returns the exit status: 0, 1 when --connect fails or --disconnect leaves
// a manifest of the helper behind (one "Error: " line each), 2 for an
// unknown word.
int runCommand(const std::string& word, const Connector& connector, const LineSink& line);

// The text that --status shows for a state: "connected",
// "otherHost(\"/path\")", ...
std::string stateText(const Connector::State& state);
// A note (notes.h) as its line: `sandboxed: <sentence>`, `folders:
// "<file>" line <n>: <why>` (or `folders: "<file>": <why>` for the whole
// file). A policy note has one line per browser it concerns, after that
// browser's own line: noteLine(note, id) gives `policy: <id> ignores the
// helper's manifest: <policy> in "<file>"`, or for a policy file too large
// to read `policy: <id> may ignore the helper's manifest: "<file>" is not
// read: <why>`; for a manifest folder nothing may be written into,
// `refused: <id>: <sentence>` (no browser id begins with "refused").
std::string noteLine(const Note& note, const std::string& browserId = "");

// A path in double quotes, written as shown() writes it.
std::string quoted(const std::string& path);
// A path or name as every line shows it: on one line, with no control
// character (platform::text::escaped()).
std::string shown(const std::string& path);

// Writes one of the command's lines to standard output. The line, as valid UTF-8
// (invalid bytes become U+FFFD) and with its line feed, goes out at once in
// one write of its own: a line already printed is never lost to a signal
// or a crash that comes later, and a reader of a pipe never sees part of a
// line that fits in what the pipe takes at once (PIPE_BUF bytes). Output
// that a parent made non-blocking is waited on for room, as blocking output
// would be. False when the line did not go out whole (a full disk, a reader
// that went away, or one that took no byte for `patience`): the caller then
// ends with status 1, nothing said on standard error.
bool writeLine(const std::string& text,
               std::chrono::milliseconds patience = std::chrono::seconds(30));

}  // namespace tessavin::cli

#endif
