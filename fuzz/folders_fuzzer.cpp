// Arbitrary bytes as the user's folders file, read the way a connector reads
// it at start. Nothing may crash, hang or grow without bound; every folder
// that comes out is absolute and one printable line, and every line that is
// neither used nor ignored is named by its number.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "connector/folders_file.h"
#include "fuzz_home.h"

using tessavin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tessavin::fuzz::FuzzHome home;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) +
                            (input.empty() || input.back() == '\n' ? 0 : 1);

  const tessavin::FoldersFile parsed = tessavin::parseFolders(input, home.path());
  std::size_t previous = 0;
  for (const auto& folder : parsed.folders) {
    check(!folder.folder.empty() && folder.folder.front() == '/', "folders are absolute");
    check(std::none_of(folder.folder.begin(), folder.folder.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
          "folders hold no control character");
    check(folder.line > previous && folder.line <= lines, "folders keep their lines' order");
    previous = folder.line;
  }
  for (const auto& note : parsed.notes)
    check(note.line >= 1 && note.line <= lines && !note.why.text().empty(),
          "notes name their line");
  check(parsed.folders.size() + parsed.notes.size() <= lines, "at most one answer a line");

  // The same bytes on disk, through the disk's rules.
  const std::string file = home / "folders";
  tessavin::fuzz::FuzzHome::write(file, input);
  const tessavin::FoldersFile read =
      tessavin::readFoldersFile(*tessavin::platform::posixFileSystem(), file, home.path());
  // The disk's rules turn folders into notes, and a folder named twice for
  // one kind into one entry: nothing else comes out.
  check(read.folders.size() + read.notes.size() <= parsed.folders.size() + parsed.notes.size(),
        "the disk's rules add nothing");
  for (const auto& folder : read.folders)
    check(std::find(parsed.folders.begin(), parsed.folders.end(), folder) != parsed.folders.end(),
          "every folder read is one the text gives");
  return 0;
}
