// Writes the manual page from its template, with the FILES section made
// from the browser table and the vault candidates of the layout this build
// is for, so that the page lists exactly the folders the program uses.
//
//   man_page <template> <page>
//
// The template's lines `.\" generated: folder note`, `... browser folders`
// and `... vault candidates` are replaced; every other line is copied.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "connector/connector.h"
#include "packaging/roff.h"

namespace {

using tessavin::Connector;

// Paths are shown under "~"; the connector is asked with this home.
constexpr std::string_view kHome = "/home-of-the-user";

// `path` under "~", as one quoted argument of a macro.
std::string roffPath(std::string path) {
  if (path.rfind(kHome, 0) == 0) path = "~" + path.substr(kHome.size());
  return tessavin::roff::path(path);
}

// A paragraph tagged with `path`. Paths are set without filling, here and in
// the paragraphs, so that one longer than the line overruns it whole
// instead of breaking.
std::string pathTag(const std::string& path) {
  return ".TP\n.nf\n.I " + roffPath(path) + "\n.fi\n";
}

std::string folderOf(const std::string& file) { return file.substr(0, file.rfind('/') + 1); }

std::string browserFolders(const Connector& connector) {
  std::ostringstream out;
  for (const Connector::Browser& browser : connector.browsers()) {
    out << pathTag(folderOf(connector.manifestURL(browser)));
    out << "The manifest folder of " << tessavin::roff::text(browser.name) << ", installed when";
    const std::vector<std::string>& dirs = browser.dataDirs;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      out << "\n" << (i == 0 ? "" : "or\n") << ".nf\n.I " << roffPath(dirs[i] + "/") << "\n.fi";
    }
    out << "\nexists.\n";
    for (const std::string& more : browser.moreManifestPaths)
      out << "It reads the manifest in\n.nf\n.I " << roffPath(folderOf(more))
          << "\n.fi\ntoo, and it is written there as well.\n";
  }
  return out.str();
}

std::string vaultFiles(const Connector& connector) {
  static constexpr const char* kWhat[] = {"In the password manager's sandbox.",
                                          "In the user's own data folder."};
  std::ostringstream out;
  const auto candidates = connector.vaultCandidates();
  for (std::size_t i = 0; i < candidates.size(); ++i)
    out << pathTag(candidates[i]) << kWhat[i < 2 ? i : 1] << "\n";
  return out.str();
}

// What --connect prints for Google Chrome and Firefox, paths under "~".
std::string connectExample(const Connector& connector) {
  std::ostringstream out;
  out << "Connected: ";
  std::string files;
  for (const char* id : {"chrome", "firefox"}) {
    for (const Connector::Browser& browser : connector.browsers()) {
      if (browser.id != id) continue;
      out << (files.empty() ? "" : ", ") << tessavin::roff::text(browser.name);
      std::string path = roffPath(connector.manifestURL(browser));
      files += "  " + path.substr(1, path.size() - 2) + "\n";
    }
  }
  out << "\n" << files;
  return out.str();
}

std::string folderNote(const Connector& connector) {
  if (connector.layout() != tessavin::platform::Layout::linux) return "";
  return ".I ~/.config\nand\n.I ~/.local/share\nstand for\n.B $XDG_CONFIG_HOME\nand\n"
         ".B $XDG_DATA_HOME\nwhen those are absolute paths, and the Chromium family's folders "
         "below\n.I ~/.config\nlie below\n.B $CHROME_CONFIG_HOME\nwhen that is one.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: man_page <template> <page>\n";
    return 2;
  }
  // Nothing of this machine's environment or bundle: only the table.
  const Connector connector({{"HOME", std::string(kHome)}},
                            tessavin::platform::Bundle("/nonexistent"));
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "man_page: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream page;
  for (std::string line; std::getline(in, line);) {
    if (line == ".\\\" generated: folder note")
      page << folderNote(connector);
    else if (line == ".\\\" generated: browser folders")
      page << browserFolders(connector);
    else if (line == ".\\\" generated: connect example")
      page << connectExample(connector);
    else if (line == ".\\\" generated: vault candidates")
      page << vaultFiles(connector);
    else
      page << line << "\n";
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << page.str();
  out.close();
  if (!out) {
    std::cerr << "man_page: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
