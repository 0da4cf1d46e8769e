// The manual page names every folder the program looks at, in this build's
// layout: each browser's manifest folder and the folders that mean it is
// installed, and both vault candidates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "connector/connector.h"
#include "packaging/roff.h"

namespace tessavin {
namespace {

// The page's text as a reader sees it: roff's escaped hyphens and
// backslashes as the characters, blanks plain, break points gone.
std::string pageText() {
  std::ifstream in(TESSAVIN_MAN_PAGE);
  std::stringstream raw;
  raw << in.rdbuf();
  const std::string page = raw.str();
  struct Escape {
    const char* roff;
    const char* text;
  };
  const Escape escapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\ ", " "}, {"\\:", ""}, {"\\(dq", "\""}};
  std::string text;
  for (std::size_t i = 0; i < page.size();) {
    bool escaped = false;
    for (const Escape& e : escapes) {
      if (page.compare(i, std::strlen(e.roff), e.roff) == 0) {
        text += e.text;
        i += std::strlen(e.roff);
        escaped = true;
        break;
      }
    }
    if (!escaped) text += page[i++];
  }
  return text;
}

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

// Each state word --status prints is explained, and the page has its
// examples and its references.
TEST(ManPageTest, ExplainsEveryStateAndHasExamplesAndSeeAlso) {
  const std::string page = pageText();
  const std::size_t states = page.find(".SH STATES");
  ASSERT_NE(states, std::string::npos);
  const std::string section = page.substr(states, page.find(".SH ", states + 1) - states);
  for (const char* word : {".B connected\n", ".B off\n", ".B notInstalled\n", ".BI otherHost("})
    EXPECT_NE(section.find(word), std::string::npos) << word;
  for (const char* heading : {".SH EXAMPLES", ".SH SEE ALSO"})
    EXPECT_NE(page.find(heading), std::string::npos) << heading;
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
