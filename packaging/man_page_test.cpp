// The manual page names every folder the program looks at, in this build's
// layout: each browser's manifest folder and the folders that mean it is
// installed, and both vault candidates; it explains every line --status
// prints, and its example is the program's own output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "connector/build_config.h"
#include "connector/connect.h"
#include "connector/connector.h"
#include "connector/folders_file.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "connector/policy.h"
#include "packaging/roff.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

// Roff's escaped hyphens, quotes and backslashes as the characters, blanks
// plain, break points gone: the text as a reader sees it.
std::string unescaped(const std::string& roff) {
  struct Escape {
    const char* roff;
    const char* text;
  };
  const Escape escapes[] = {{"\\-", "-"}, {"\\e", "\\"},   {"\\ ", " "},
                            {"\\:", ""},  {"\\(dq", "\""}, {"\\(aq", "'"}};
  std::string text;
  for (std::size_t i = 0; i < roff.size();) {
    bool escaped = false;
    for (const Escape& e : escapes) {
      if (roff.compare(i, std::strlen(e.roff), e.roff) == 0) {
        text += e.text;
        i += std::strlen(e.roff);
        escaped = true;
        break;
      }
    }
    if (!escaped) text += roff[i++];
  }
  return text;
}

std::string rawPage() {
  std::ifstream in(TESSAVIN_MAN_PAGE);
  std::stringstream raw;
  raw << in.rdbuf();
  return raw.str();
}

std::string pageText() { return unescaped(rawPage()); }

TEST(ManPageTest, ListsEveryFolderOfTheLayout) {
  const std::string page = pageText();
  ASSERT_NE(page.find(".SH FILES"), std::string::npos) << "no page at " << TESSAVIN_MAN_PAGE;
  const std::string home = "/home/someone";
  const Connector connector({{"HOME", home}}, platform::Bundle("/nonexistent"));
  const auto shown = [&](std::string path) { return "~" + path.substr(home.size()); };
  for (const Connector::Browser& browser : connector.browsers()) {
    SCOPED_TRACE(browser.id);
    const std::string manifest = connector.manifestURL(browser);
    EXPECT_NE(page.find("\"" + shown(manifest.substr(0, manifest.rfind('/') + 1)) + "\""),
              std::string::npos);
    EXPECT_NE(page.find(browser.name), std::string::npos);
    for (const std::string& dir : browser.dataDirs)
      EXPECT_NE(page.find("\"" + shown(dir) + "/\""), std::string::npos) << dir;
  }
  for (const std::string& vault : connector.vaultCandidates())
    EXPECT_NE(page.find("\"" + shown(vault) + "\""), std::string::npos) << vault;
  EXPECT_EQ(page.find(".\\\" generated:"), std::string::npos) << "a part left ungenerated";
  EXPECT_EQ(page.find('@'), std::string::npos) << "a template value left unfilled";
}

// Whatever a name or a path of the table holds shows as text: no line feed,
// backslash or leading dot in it reaches roff as such.
TEST(ManPageTest, TableTextCannotInjectRoff) {
  struct Row {
    const char* name;
    std::string text;
    std::string asText, asPath;
  };
  const Row rows[] = {
      {"plain", "/a b-c", "/a b-c", "\"/a\\ b\\-c\""},
      {"a line feed before a request", "x\n.SH X", "x\\en.SH X", "\"x\\en.SH\\ X\""},
      {"a backslash that would start an escape", "x\\fB", "x\\e\\efB", "\"x\\e\\efB\""},
      {"a request at the start", ".SH X", "\\&.SH X", "\".SH\\ X\""},
      {"a control", "x\x1B", "x\\eu{1B}", "\"x\\eu{1B}\""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(roff::text(row.text), row.asText) << row.name;
    EXPECT_EQ(roff::path(row.text), row.asPath) << row.name;
  }
}

// A tag of the page (the line after `.TP`) as a pattern of the lines it
// explains: bold and roman words literal, italic ones any text.
std::regex tagPattern(const std::string& tag) {
  std::istringstream in(tag);
  std::string macro;
  in >> macro;
  std::vector<std::string> words;
  for (std::string rest; in >> std::ws && !in.eof();) {
    if (in.peek() == '"') {
      in.get();
      std::getline(in, rest, '"');
    } else {
      in >> rest;
    }
    words.push_back(unescaped(rest));
  }
  // Which of the alternating words are italic.
  const bool italicFirst = macro == ".I" || macro == ".IB" || macro == ".IR";
  const bool alternates = macro.size() == 3;
  std::string pattern;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool italic = alternates ? italicFirst == (i % 2 == 0) : italicFirst;
    if (italic) {
      pattern += ".+";
      continue;
    }
    if (!alternates && i > 0) pattern += ' ';
    for (const char c : words[i]) {
      if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
      pattern += c;
    }
  }
  return std::regex(pattern);
}

// The tags of the page's section `name`.
std::vector<std::string> tagsOf(const std::string& page, const std::string& name) {
  const std::size_t start = page.find(".SH " + name + "\n");
  EXPECT_NE(start, std::string::npos) << name;
  if (start == std::string::npos) return {};
  const std::string section = page.substr(start, page.find("\n.SH ", start + 1) - start);
  std::vector<std::string> tags;
  for (std::size_t at = 0; (at = section.find(".TP\n", at)) != std::string::npos;) {
    at += 4;
    tags.push_back(section.substr(at, section.find('\n', at) - at));
  }
  return tags;
}

// What --status prints for `connector`.
std::vector<std::string> statusOf(const Connector& connector) {
  std::vector<std::string> lines;
  cli::runCommand("--status", connector, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

// Homes that between them make --status print every kind of line it has:
// the host there and missing, each vault state, each browser state, a
// folder of the user's, the sandboxed installs, the policies, a folder it
// refuses, and the folders file's lines and the file itself.
std::vector<std::string> everyKindOfStatusLine() {
  std::vector<std::string> lines;
  const auto add = [&](const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
  };
  const platform::Layout layout = platform::Layout::linux;
  {
    testing::TempHome home(layout);
    auto files = std::make_shared<testing::FaultyFileSystem>();
    const Connector plain = home.connector(files);
    for (const char* id : {"chrome", "firefox", "chromium", "brave"})
      home.install(plain.browser(id));
    connectAll(plain);
    testing::writeFile(plain.manifestURL(plain.browser("firefox")),
                       R"({"name":"x","path":"/opt/elsewhere/host"})");
    testing::writeFile(plain.manifestURL(plain.browser("brave")), "not json");
    testing::writeFile(plain.vaultCandidates()[1], "vault");
    std::filesystem::create_directories(home / "snap/chromium");
    std::filesystem::create_directories(home / "fork");
    const std::string folders =
        platform::BaseFolders(layout, home.path(), home.env()).resolve(foldersFileLocation(layout));
    testing::writeFile(folders, "chromium ~/fork\nopera /x\n");
    files->redirect("/etc/opt/chrome/policies/managed", home / "etc");
    testing::writeFile(home / "etc/block.json", R"({"NativeMessagingBlocklist": ["*"]})");
    testing::writeFile(home / "etc/huge.json", std::string(kPolicyFileSizeLimit + 1, ' '));
    testing::writeFile(home / "etc/old.json", R"({"NativeMessagingWhitelist": ["x"]})");
    add(statusOf(home.connector(files)));
    // Our manifest's folder is one others may change.
    files->answerEntry(home / ".config",
                       {platform::EntryInfo::Kind::directory, ::geteuid(), ::getegid(), 0777});
    add(statusOf(home.connector(files)));
  }
  {
    testing::TempHome home(layout);
    auto files = std::make_shared<testing::FaultyFileSystem>();
    const Connector c = home.connector(files);
    testing::writeFile(c.vaultCandidates()[1], "vault");
    files->fail(testing::FaultyFileSystem::Call::probe, "vault.pvault", EACCES, 1, 0);
    add(statusOf(c));
  }
  {
    testing::TempHome home(layout);
    const Connector c = home.connector();
    std::filesystem::remove(c.hostPath());
    add(statusOf(c));
  }
  {
    // A Mac whose Brave reads Google Chrome's folder.
    testing::TempHome home(platform::Layout::macos);
    const Connector c = home.connector();
    home.install(c.browser("brave"));
    connectAll(c);
    add(statusOf(c));
  }
  return lines;
}

// Every kind of line --status prints is explained under STATES, and each
// tag there explains some line: the page and the program agree both ways.
TEST(ManPageTest, ExplainsEveryKindOfStatusLine) {
  const std::vector<std::string> tags = tagsOf(rawPage(), "STATES");
  std::vector<std::regex> patterns;
  for (const std::string& tag : tags) patterns.push_back(tagPattern(tag));
  std::vector<bool> used(tags.size(), false);
  const Connector table({{"HOME", "/h"}}, platform::Bundle("/nonexistent"));
  for (const std::string& line : everyKindOfStatusLine()) {
    // A browser's line is its id, a colon and the state a tag names.
    const std::string id = line.substr(0, line.find(": "));
    const bool browserLine = std::any_of(table.browsers().begin(), table.browsers().end(),
                                         [&](const Connector::Browser& b) { return b.id == id; });
    const std::string explainedPart = browserLine ? line.substr(id.size() + 2) : line;
    bool explained = false;
    for (std::size_t i = 0; i < tags.size(); ++i)
      if (std::regex_match(explainedPart, patterns[i])) explained = used[i] = true;
    EXPECT_TRUE(explained) << "not explained: " << line;
  }
  for (std::size_t i = 0; i < tags.size(); ++i)
    EXPECT_TRUE(used[i]) << "no line of --status is " << unescaped(tags[i]);
}

// The sections a manual page has, in the order readers expect them.
TEST(ManPageTest, SectionsInTheUsualOrder) {
  const std::string page = pageText();
  std::vector<std::string> sections;
  for (std::size_t at = 0; (at = page.find("\n.SH ", at)) != std::string::npos;) {
    at += 5;
    sections.push_back(page.substr(at, page.find('\n', at) - at));
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                "STATES", "EXIT STATUS", "ENVIRONMENT", "FILES",
                                                "NOTES", "EXAMPLES", "SEE ALSO"}));
}

// The examples show what the program prints: the --status example is its
// output for the home the example describes, and the Flatpak setting has
// one value wherever the page names it.
TEST(ManPageTest, ExamplesShowRealOutput) {
  const std::string page = pageText();
  const std::string begin = ".\\\" example: status\n", end = ".\\\" example end\n";
  const std::size_t from = page.find(begin);
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = page.find(end, from);
  ASSERT_NE(to, std::string::npos);
  std::vector<std::string> shown;
  std::istringstream example(page.substr(from + begin.size(), to - from - begin.size()));
  for (std::string line; std::getline(example, line);) shown.push_back(line);

  // Anna's home: Chrome and Firefox connected, Chromium installed, a folder
  // of her own, a line of her folders file that names no kind of browser,
  // and her vault in her data folder.
  const platform::Layout layout = platform::Layout::linux;
  testing::TempHome home(layout);
  const Connector plain = home.connector();
  for (const char* id : {"chrome", "firefox", "chromium"}) home.install(plain.browser(id));
  for (const char* id : {"chrome", "firefox"}) {
    testing::writeFile(plain.manifestURL(plain.browser(id)),
                       manifestData(plain, plain.browser(id)));
  }
  testing::writeFile(plain.vaultCandidates()[1], "vault");
  std::filesystem::create_directories(home / "fork/hosts");
  testing::writeFile(
      platform::BaseFolders(layout, home.path(), home.env()).resolve(foldersFileLocation(layout)),
      "# Chromium's fork\nchromium ~/fork/hosts\nbrowser ~/other\n");
  std::vector<std::string> real = statusOf(home.connector());
  const std::string installedHost =
      "/usr/lib/" TESSAVIN_APP_NAME ".app/Contents/Helpers/" TESSAVIN_HOST_FILE_NAME;
  for (std::string& line : real) {
    for (const auto& [was, now] :
         {std::pair{home.host(), installedHost}, std::pair{home.path(), std::string("/home/anna")}})
      for (std::size_t at; (at = line.find(was)) != std::string::npos;)
        line.replace(at, was.size(), now);
  }
  EXPECT_EQ(shown, real);

  const std::string setting = "widget.use-xdg-desktop-portal.native-messaging-proxy";
  for (std::size_t at = 0; (at = page.find(setting, at)) != std::string::npos; ++at) {
    const std::string after = page.substr(at, 200);
    EXPECT_EQ(after.find("true"), std::string::npos) << after;
    EXPECT_EQ(after.find("1 or 2"), std::string::npos) << after;
  }
}

// A path is never broken across lines: no break points or hyphenation
// inside one, checked on the page as groff lays it out at 60 columns.
TEST(ManPageTest, NoPathBreaksAcrossLines) {
  std::ifstream in(TESSAVIN_MAN_PAGE);
  std::stringstream raw;
  raw << in.rdbuf();
  EXPECT_EQ(raw.str().find("\\:"), std::string::npos) << "a break point";
  EXPECT_NE(raw.str().find("\n.nh\n"), std::string::npos) << "hyphenation is on";

  const std::string command = "groff -man -Tutf8 -P-c -P-b -P-u -rLL=60n '" +
                              std::string(TESSAVIN_MAN_PAGE) + "' 2>/dev/null";
  FILE* groff = ::popen(command.c_str(), "r");
  ASSERT_NE(groff, nullptr);
  std::string shown;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, groff)) > 0;)
    shown.append(buffer, n);
  if (::pclose(groff) != 0 || shown.empty()) GTEST_SKIP() << "groff is not installed";
  const std::string home = "/home/someone";
  const Connector connector({{"HOME", home}}, platform::Bundle("/nonexistent"));
  for (const Connector::Browser& browser : connector.browsers()) {
    const std::string manifest = connector.manifestURL(browser);
    const std::string folder =
        "~" + manifest.substr(home.size(), manifest.rfind('/') + 1 - home.size());
    EXPECT_NE(shown.find(folder), std::string::npos) << folder << " is broken across lines";
  }
}

// The page reads without a warning in an 80-column terminal: a path too long
// for its line overruns it whole, and nothing else is too long to break.
TEST(ManPageTest, ReadsWithoutWarningsAtEightyColumns) {
  const std::string command = "groff -man -Tutf8 -ww -z -rLL=78n '" +
                              std::string(TESSAVIN_MAN_PAGE) + "' 2>&1 && echo groff-ran";
  FILE* groff = ::popen(command.c_str(), "r");
  ASSERT_NE(groff, nullptr);
  std::string said;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, groff)) > 0;)
    said.append(buffer, n);
  ::pclose(groff);
  const std::string ran = "groff-ran\n";
  if (said.size() < ran.size() || said.compare(said.size() - ran.size(), ran.size(), ran) != 0)
    GTEST_SKIP() << "groff is not installed";
  EXPECT_EQ(said, ran);
}

}  // namespace
}  // namespace tessavin
