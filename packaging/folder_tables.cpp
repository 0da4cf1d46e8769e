// The tables of the folders the program uses (docs/browsers.md), made from
// the browser table and the vault's places of both layouts, so that the
// documents say exactly what the program does.
//
//   folder_tables --write <page>     replaces the generated section
//   folder_tables --check <page>     exits 1 when the section differs
//   folder_tables --c-header <file> [macos|linux]  the folders of a layout (macOS when
//                                    none is named), for the benchmark's C reference
//
// The section lies between the lines that begin with kBegin and kEnd.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "connector/connector.h"
#include "connector/platform/files.h"

namespace {

using tessavin::BrowserRow;
using tessavin::Connector;
using tessavin::platform::Layout;

constexpr std::string_view kBegin = "<!-- BEGIN folder tables";
constexpr std::string_view kEnd = "<!-- END folder tables";

// The connector is asked with these folders, so that each path comes back
// under the name the page gives its base.
const tessavin::platform::Environment kNamedFolders = {
    {"HOME", "/~"},
    {"XDG_CONFIG_HOME", "/<config>"},
    {"XDG_DATA_HOME", "/<data>"},
    {"CHROME_CONFIG_HOME", "/<chrome-config>"},
};

Connector connectorFor(Layout layout) {
  return Connector(kNamedFolders, tessavin::platform::Bundle("/nonexistent"), layout);
}

// A path as the page writes it: its base by name, in code quotes.
std::string shown(std::string path, const std::string& under = "") {
  if (!under.empty() && path.rfind(under + "/", 0) == 0) path = path.substr(under.size() + 1);
  if (path.rfind("/~", 0) == 0 || path.rfind("/<", 0) == 0) path = path.substr(1);
  return "`" + path + "`";
}

std::string folderOf(const std::string& file) { return file.substr(0, file.rfind('/') + 1); }

std::string signsText(const std::vector<std::string>& signs, const std::string& under) {
  std::string text;
  for (std::size_t i = 0; i < signs.size(); ++i) {
    if (i > 0) text += i + 1 == signs.size() ? " or " : ", ";
    text += shown(signs[i] + "/", under);
  }
  return text;
}

std::string folderTable(Layout layout) {
  const Connector c = connectorFor(layout);
  const std::string under =
      layout == Layout::macos ? c.baseFolders().folder(tessavin::platform::Base::appSupport) : "";
  std::ostringstream out;
  if (layout == Layout::macos)
    out << "| Browser | id | macOS: installed when (under `~/Library/Application Support/`) "
           "| macOS: manifest folder (under the same) |\n";
  else
    out << "| Browser | id | Linux: installed when | Linux: manifest folder |\n";
  out << "|---|---|---|---|\n";
  for (const Connector::Browser& b : c.browsers()) {
    std::string folders;
    for (const std::string& path : b.manifestPaths())
      folders += (folders.empty() ? "" : " and ") + shown(folderOf(path), under);
    out << "| " << b.name << " | `" << b.id << "` | " << signsText(b.dataDirs, under) << " | "
        << folders << " |\n";
  }
  return out.str();
}

// The names of the table's browsers for which `pick` holds, as a list in
// words.
template <typename Pick>
std::string namesWhere(Pick pick) {
  std::vector<std::string_view> names;
  for (const BrowserRow& b : tessavin::browserTable())
    if (pick(b)) names.push_back(b.name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string layoutTitle(Layout layout) {
  const std::string missing =
      namesWhere([&](const BrowserRow& b) { return !b.in(layout).exists(); });
  return std::string(layout == Layout::macos ? "On macOS" : "On Linux") +
         (missing.empty() ? "" : " (no row for " + missing + ")") + ":\n\n";
}

// Where each Chromium-family browser's mandatory policies are read.
std::string policyTable() {
  std::ostringstream out;
  out << "| Browser | id | Linux: managed policy folder (every file in it) "
         "| macOS: managed preferences (the user's, then the machine's) |\n"
         "|---|---|---|---|\n";
  for (const BrowserRow& b : tessavin::browserTable()) {
    if (b.kind != tessavin::BrowserKind::chromium) continue;
    const auto cell = [](const tessavin::BrowserPlace& place, const std::string& shape) {
      if (!place.exists()) return std::string("(no row)");
      if (place.policies.empty()) return std::string("(none)");
      if (!shape.empty()) return "`" + shape + "`";
      std::string folders = "`" + std::string(place.policies) + "`";
      for (const std::string_view more : place.morePolicies)
        folders += ", then `" + std::string(more) + "`";
      return folders;
    };
    out << "| " << b.name << " | `" << b.id << "` | " << cell(b.linux, "") << " | "
        << cell(b.macos,
                "/Library/Managed Preferences/[<user>/]" + std::string(b.macos.policies) + ".plist")
        << " |\n";
  }
  return out.str();
}

std::string section() {
  std::ostringstream out;
  out << "\n"
      << namesWhere([](const BrowserRow& b) { return b.kind == tessavin::BrowserKind::firefox; })
      << " get the Firefox manifest (the same add-on ID); every other browser gets the "
         "Chromium one.\n\n"
      << layoutTitle(Layout::macos) << folderTable(Layout::macos) << "\n"
      << layoutTitle(Layout::linux) << folderTable(Layout::linux)
      << "\nThe vault, tried in this order:\n\n"
         "| Layout | 1. the password manager's sandbox | 2. the user's own folder |\n"
         "|---|---|---|\n";
  for (const Layout layout : {Layout::macos, Layout::linux}) {
    const auto vault = connectorFor(layout).vaultCandidates();
    out << "| " << (layout == Layout::macos ? "macOS" : "Linux") << " | " << shown(vault[0])
        << " | " << shown(vault[1]) << " |\n";
  }
  out << "\nWhere the policies that can make a browser ignore our manifest are read (see "
         "\"Browser policies\"):\n\n"
      << policyTable() << "\n";
  return out.str();
}

// What the benchmark's C reference reads, as C arrays, for `layout`: each
// row's folders that mean installed (a row's end marked by NULL), its
// manifest folder and its further manifest folders (NULL-ended too), in the table's order, where
// the browsers read policies (each folder once), the vault's places and the folders file. Paths
// below the home are relative to it; the others are absolute.
std::string cHeader(Layout layout) {
  const Connector c(tessavin::platform::Environment{{"HOME", "/~"}},
                    tessavin::platform::Bundle("/nonexistent"), layout);
  const auto quoted = [](const std::string& path) {
    return "    \"" + (path.rfind("/~/", 0) == 0 ? path.substr(3) : path) + "\",\n";
  };
  const auto withoutComma = [](const std::string& item) { return item.substr(0, item.size() - 2); };
  std::ostringstream signs, manifests, moreManifests, policies;
  std::vector<std::string> policyFolders;
  for (const Connector::Browser& b : c.browsers()) {
    for (const std::string& sign : b.dataDirs) signs << quoted(sign);
    signs << "    NULL,\n";
    manifests << quoted(tessavin::platform::parentPath(c.manifestURL(b)));
    for (const std::string& more : b.moreManifestPaths)
      moreManifests << quoted(tessavin::platform::parentPath(more));
    moreManifests << "    NULL,\n";
    for (const std::string& path : b.policies.paths) {
      const std::string folder = b.policies.form == Connector::Policies::Form::folder
                                     ? path
                                     : tessavin::platform::parentPath(path);
      if (std::find(policyFolders.begin(), policyFolders.end(), folder) == policyFolders.end())
        policyFolders.push_back(folder);
    }
  }
  for (const std::string& folder : policyFolders) policies << quoted(folder);
  std::ostringstream sandboxes;
  for (const Connector::Sandbox& sandbox : c.sandboxes()) sandboxes << quoted(sandbox.folder);
  return "/* Made by folder_tables from the browser table; do not edit. */\n"
         "static const char* const rowDataDirs[] = {\n" +
         signs.str() + "};\nstatic const char* const rowManifestDirs[] = {\n" + manifests.str() +
         "};\nstatic const char* const rowMoreManifestDirs[] = {\n" + moreManifests.str() +
         "};\nstatic const char* const policyFolders[] = {\n" + policies.str() +
         "};\nstatic const char* const sandboxFolders[] = {\n" + sandboxes.str() + "    NULL,\n" +
         "};\nstatic const char* const vaultPlaces[] = {\n" + quoted(c.vaultCandidates()[0]) +
         quoted(c.vaultCandidates()[1]) + "};\nstatic const char foldersFile[] =\n" +
         withoutComma(quoted(c.foldersFile().path)) + ";\n";
}

bool readWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool writeWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// `text` with its section replaced by section(); false when it has none.
bool withSection(const std::string& text, std::string& result) {
  const std::size_t begin = text.find(kBegin);
  if (begin == std::string::npos) return false;
  const std::size_t bodyStart = text.find('\n', begin);
  const std::size_t end = text.find(kEnd, bodyStart);
  if (bodyStart == std::string::npos || end == std::string::npos) return false;
  result = text.substr(0, bodyStart + 1) + section() + text.substr(end);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode =
      argc == 3 || (argc == 4 && std::string(argv[1]) == "--c-header") ? argv[1] : "";
  if (mode != "--write" && mode != "--check" && mode != "--c-header") {
    std::cerr << "usage: folder_tables --write|--check <page> | --c-header <file> [macos|linux]\n";
    return 2;
  }
  const std::string path = argv[2];
  if (mode == "--c-header") {
    const Layout layout =
        argc == 4 && std::string(argv[3]) == "linux" ? Layout::linux : Layout::macos;
    if (writeWhole(path, cHeader(layout))) return 0;
    std::cerr << "folder_tables: cannot write " << path << "\n";
    return 1;
  }
  std::string text, updated;
  if (!readWhole(path, text)) {
    std::cerr << "folder_tables: cannot read " << path << "\n";
    return 1;
  }
  if (!withSection(text, updated)) {
    std::cerr << "folder_tables: " << path << " has no section between \"" << kBegin << "\" and \""
              << kEnd << "\"\n";
    return 1;
  }
  if (mode == "--check") {
    if (updated == text) return 0;
    std::cerr << "folder_tables: the folder tables in " << path
              << " differ from the browser table; run scripts/update-folder-tables\n";
    return 1;
  }
  if (updated == text) return 0;
  if (writeWhole(path, updated)) return 0;
  std::cerr << "folder_tables: cannot write " << path << "\n";
  return 1;
}
