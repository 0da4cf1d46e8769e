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
    for (const std::string& dir : connector.dataDirPaths(browser))
      EXPECT_NE(page.find("\"" + shown(dir) + "/\""), std::string::npos) << dir;
  }
  for (const std::string& vault : connector.vaultCandidates())
    EXPECT_NE(page.find("\"" + shown(vault) + "\""), std::string::npos) << vault;
  EXPECT_EQ(page.find(".\\\" generated:"), std::string::npos) << "a part left ungenerated";
  EXPECT_EQ(page.find('@'), std::string::npos) << "a template value left unfilled";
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

}  // namespace
}  // namespace tessavin
