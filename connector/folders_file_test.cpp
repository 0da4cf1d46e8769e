#include "connector/folders_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "connector/connect.h"
#include "connector/connector.h"
#include "connector/disconnect.h"
#include "connector/manifest.h"
#include "connector/notes.h"
#include "connector/repair.h"
#include "connector/state.h"
#include "testing/faulty_file_system.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

// A note as the command line reads it: its line and its English reason.
struct NoteText {
  std::size_t line;
  std::string why;
  bool operator==(const NoteText&) const = default;
};

std::vector<NoteText> texts(const std::vector<FoldersNote>& notes) {
  std::vector<NoteText> out;
  for (const FoldersNote& note : notes) out.push_back({note.line, note.why.text()});
  return out;
}

// Each row is one line of one file, so the line numbers are checked too.
TEST(FoldersFileTest, LinesAgainstFoldersOrNumberedNotes) {
  struct Row {
    const char* name;
    std::string line;
    std::optional<BrowserKind> kind;  // std::nullopt: ignored, or a note
    std::string want;                 // the folder, or the note's reason ("" = ignored)
  };
  const auto chromium = BrowserKind::chromium;
  const auto firefox = BrowserKind::firefox;
  const Row rows[] = {
      {"a comment", "# firefox /x", std::nullopt, ""},
      {"an empty line", "", std::nullopt, ""},
      {"blanks only", " \t ", std::nullopt, ""},
      {"an absolute folder", "chromium /opt/fork/NativeMessagingHosts", chromium,
       "/opt/fork/NativeMessagingHosts"},
      {"a folder in the home",
       "firefox ~/tor-browser/Browser/TorBrowser/Data/Browser/.mozilla/native-messaging-hosts",
       firefox,
       "/home/u/tor-browser/Browser/TorBrowser/Data/Browser/.mozilla/native-messaging-hosts"},
      {"blanks inside and at the end belong to the folder", "chromium \t /My Browser/hosts ",
       chromium, "/My Browser/hosts "},
      {"blanks before the kind", "  firefox /f", firefox, "/f"},
      {"a line ending in a carriage return", "firefox /crlf\r", firefox, "/crlf"},
      {"trailing slashes", "chromium /a/b//", chromium, "/a/b"},
      {"an unknown kind", "opera /x", std::nullopt,
       "the line does not begin with chromium or firefox"},
      {"a kind in capitals", "Chromium /x", std::nullopt,
       "the line does not begin with chromium or firefox"},
      {"no blank after the kind", "chromium/x", std::nullopt,
       "the line does not begin with chromium or firefox"},
      {"a comment sign after blanks", "  # chromium /x", std::nullopt, ""},
      {"no folder", "firefox", std::nullopt, "no folder follows firefox"},
      {"only blanks after the kind", "chromium  \t", std::nullopt, "no folder follows chromium"},
      {"a relative folder", "chromium hosts", std::nullopt,
       "the folder is neither absolute nor begins with ~/"},
      {"another user's home", "chromium ~root/hosts", std::nullopt,
       "the folder is neither absolute nor begins with ~/"},
      {"the home alone", "chromium ~", std::nullopt,
       "the folder is neither absolute nor begins with ~/"},
      {"a control character", "chromium /a\x1b[2Jb", std::nullopt,
       "the folder holds a control character"},
      {"a NUL", std::string("firefox /a\0b", 12), std::nullopt,
       "the folder holds a control character"},
  };
  std::string text;
  for (const Row& row : rows) text += row.line + "\n";
  const FoldersFile parsed = parseFolders(text, "/home/u");

  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const std::size_t line = i + 1;
    SCOPED_TRACE(row.name);
    std::optional<DeclaredFolder> folder;
    for (const auto& f : parsed.folders)
      if (f.line == line) folder = f;
    std::optional<std::string> note;
    for (const auto& n : parsed.notes)
      if (n.line == line) note = n.why.text();
    if (row.kind) {
      EXPECT_EQ(folder, (DeclaredFolder{*row.kind, row.want, line}));
      EXPECT_EQ(note, std::nullopt);
    } else {
      EXPECT_EQ(folder, std::nullopt);
      EXPECT_EQ(note, row.want.empty() ? std::nullopt : std::optional<std::string>(row.want));
    }
  }
  // A last line without its line feed counts too.
  EXPECT_EQ(parseFolders("# a\nfirefox /last", "/h").folders,
            (std::vector<DeclaredFolder>{{BrowserKind::firefox, "/last", 2}}));
}

TEST(FoldersFileTest, TheDiskRulesAndTheFileItself) {
  testing::TempDir home;
  const std::string file = home / ".config/tessavin-browser-helper/folders";
  const auto& files = *platform::posixFileSystem();

  // No file: nothing at all.
  FoldersFile none = readFoldersFile(files, file, home.path());
  EXPECT_TRUE(none.folders.empty());
  EXPECT_TRUE(none.notes.empty());

  ::mkdir((home / "open").c_str(), 0755);
  ::chmod((home / "open").c_str(), 0777);
  // A link may lead where no line of the file could name: the note stays
  // one line all the same.
  ::mkdir((home / "o\npen").c_str(), 0755);
  ::chmod((home / "o\npen").c_str(), 0777);
  std::filesystem::create_symlink(home / "o\npen", home / "link");
  testing::writeFile(
      file,
      "chromium ~/.var/app/org.chromium.Chromium/config/chromium/NativeMessagingHosts\n"
      "firefox ~/snap/firefox/common/.mozilla/native-messaging-hosts\n"
      "chromium ~/open/fork/NativeMessagingHosts\n"
      "bad\n"
      "chromium ~/fork/NativeMessagingHosts\n"
      "chromium ~/link/fork\n");
  const FoldersFile read = readFoldersFile(files, file, home.path());
  EXPECT_EQ(read.path, file);
  EXPECT_EQ(read.folders, (std::vector<DeclaredFolder>{
                              {BrowserKind::chromium, home / "fork/NativeMessagingHosts", 5}}));
  EXPECT_EQ(texts(read.notes),
            (std::vector<NoteText>{
                {1,
                 "the folder lies inside a sandbox's own folder (~/.var/app), where the helper "
                 "writes nothing"},
                {2,
                 "the folder lies inside a sandbox's own folder (~/snap), where the helper writes "
                 "nothing"},
                {3, "other users can change \xE2\x80\x9C" + home / "open" + "\xE2\x80\x9D"},
                {4, "the line does not begin with chromium or firefox"},
                {6, "other users can change \xE2\x80\x9C" + home / "o\\npen" + "\xE2\x80\x9D"},
            }));

  // A file that is not read gives one note for the whole file, at once.
  ::unlink(file.c_str());
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  EXPECT_EQ(texts(readFoldersFile(files, file, home.path()).notes),
            (std::vector<NoteText>{{0, "it is not a regular file"}}));
  ::unlink(file.c_str());
  testing::writeFile(file, "chromium /x\n" + std::string(kFoldersFileSizeLimit, '#'));
  const FoldersFile large = readFoldersFile(files, file, home.path());
  EXPECT_TRUE(large.folders.empty());
  EXPECT_EQ(texts(large.notes), (std::vector<NoteText>{{0, "it is larger than 1 MiB"}}));
}

// The folder's nearest part that exists is judged through the connector's
// file system, and each way the trust rule refuses it is its own note.
TEST(FoldersFileTest, EachRefusalOfTheTrustRuleIsItsOwnNote) {
  using Call = testing::FaultyFileSystem::Call;
  using Fake = testing::FaultyFileSystem;
  const uid_t me = ::geteuid(), other = me + 1;
  const gid_t group = ::getegid() + 1;
  testing::TempDir home;
  const std::string file = home / ".config/tessavin-browser-helper/folders";
  testing::writeFile(file, "chromium ~/part/fork/NativeMessagingHosts\n");
  const std::string part = home / "part";
  ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
  const std::string quoted = "\xE2\x80\x9C" + part + "\xE2\x80\x9D";
  struct Row {
    const char* name;
    std::function<void(Fake&)> answer;
    std::optional<std::string> note;  // none: the folder is used
  };
  const Row rows[] = {
      {"its part that exists trusted", [](Fake&) {}, std::nullopt},
      {"owned by another user",
       [&](Fake& f) {
         f.answerEntry(part, {platform::EntryInfo::Kind::directory, other, group, 0755});
       },
       "other users can change " + quoted},
      {"an access list lets another user write",
       [&](Fake& f) {
         f.answerWriters(part, {true, false, {other}, {}});
       },
       "an access list lets other users change " + quoted},
      {"a group whose members the system does not list may write",
       [&](Fake& f) {
         f.answerEntry(part, {platform::EntryInfo::Kind::directory, me, group, 0775});
         f.answerMembers(group, platform::GroupMembers::unlisted);
       },
       "a group may change " + quoted + " and the system does not list who is in it"},
      {"it cannot be looked at", [&](Fake& f) { f.fail(Call::entryInfo, part, EACCES, 1, 0); },
       quoted + " could not be examined"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto files = std::make_shared<Fake>();
    files->answerFoldersAbove(home.path());
    row.answer(*files);
    const FoldersFile read = readFoldersFile(*files, file, home.path());
    if (row.note) {
      EXPECT_TRUE(read.folders.empty());
      EXPECT_EQ(texts(read.notes), (std::vector<NoteText>{{1, *row.note}}));
    } else {
      EXPECT_EQ(read.folders,
                (std::vector<DeclaredFolder>{
                    {BrowserKind::chromium, home / "part/fork/NativeMessagingHosts", 1}}));
      EXPECT_TRUE(read.notes.empty());
    }
  }
}

// A folder is judged as the system reaches it: another spelling of a
// folder, or a link to it, is that folder. One manifest file is never
// claimed for both kinds, and the sandbox and bundle rules hold whatever the
// spelling.
TEST(FoldersFileTest, EachFolderAsTheSystemReachesIt) {
  struct Row {
    const char* name;
    std::string lines;
    std::vector<std::size_t> used;  // the lines that become folders
    std::vector<NoteText> notes;
  };
  const std::string otherKind = "Chromium reads the other kind of manifest from this folder";
  const std::string inSnap =
      "the folder lies inside a sandbox's own folder (~/snap), where the helper writes nothing";
  const Row rows[] = {
      {"a table browser's folder for the other kind",
       "firefox ~/.config/chromium/NativeMessagingHosts\n",
       {},
       {{1, otherKind}}},
      {"the same spelt with // and a trailing slash",
       "firefox ~/.config//chromium/./NativeMessagingHosts/\n",
       {},
       {{1, otherKind}}},
      {"the same through a link",
       "firefox ~/to-chromium/NativeMessagingHosts\n",
       {},
       {{1, otherKind}}},
      {"a table browser's folder for the same kind is that browser's",
       "chromium ~/to-chromium/NativeMessagingHosts\n",
       {},
       {}},
      {"two lines, one folder, both kinds",
       "chromium ~/fork/hosts\nfirefox ~/fork//hosts\n",
       {1},
       {{2, "line 1 names this folder for the other kind of manifest"}}},
      {"two lines, one folder, one kind",
       "chromium ~/fork/hosts\nchromium ~/fork/x/../hosts\n",
       {1},
       {}},
      {"into a sandbox through ..", "chromium ~/fork/../snap/chromium/hosts\n", {}, {{1, inSnap}}},
      {"into a sandbox through a link", "chromium ~/to-snap/chromium/hosts\n", {}, {{1, inSnap}}},
      {"inside the helper's bundle",
       "chromium ~/to-bundle/Contents/MacOS\n",
       {},
       {{1,
         "the folder lies inside the helper's own application bundle (~/H.app), where the "
         "helper writes nothing"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempHome home(platform::Layout::linux);
    std::filesystem::create_directories(home / ".config/chromium");
    std::filesystem::create_directories(home / "fork");
    std::filesystem::create_directories(home / "snap");
    std::filesystem::create_directories(home / "H.app/Contents/MacOS");
    std::filesystem::create_directory_symlink(home / ".config/chromium", home / "to-chromium");
    std::filesystem::create_directory_symlink(home / "snap", home / "to-snap");
    std::filesystem::create_directory_symlink(home / "H.app", home / "to-bundle");
    testing::writeFile(home / ".config/tessavin-browser-helper/folders", row.lines);
    const Connector c(home.env(), platform::Bundle(home / "H.app"), platform::Layout::linux);
    std::vector<std::size_t> used;
    for (const Connector::Browser& b : c.browsers())
      if (b.source == Connector::Source::foldersFile) used.push_back(b.line);
    EXPECT_EQ(used, row.used);
    std::vector<NoteText> notes = texts(c.foldersFile().notes);
    for (NoteText& note : notes)
      if (const auto at = note.why.find(home.path()); at != std::string::npos)
        note.why.replace(at, home.path().size(), "~");
    EXPECT_EQ(notes, row.notes);
    // Whatever --connect writes reads as connected right after.
    for (const Connector::Browser& b : connectAll(c))
      EXPECT_EQ(state(c, b), Connector::State::connected()) << b.id;
  }
}

// The folders file chooses where manifests go: one that another user can
// change is not followed at all.
TEST(FoldersFileTest, AFileOthersCanChangeIsNotFollowed) {
  testing::TempHome home(platform::Layout::linux);
  const std::string file = home / ".config/tessavin-browser-helper/folders";
  testing::writeFile(file, "chromium ~/fork/hosts\n");
  std::filesystem::create_directories(home / "fork");
  auto files = std::make_shared<testing::FaultyFileSystem>();
  files->answerEntry(file,
                     {platform::EntryInfo::Kind::regular, ::geteuid() + 1, ::getegid(), 0644});
  const Connector c = home.connector(files);
  EXPECT_EQ(c.browsers().size(), browserRowsOf(platform::Layout::linux).size()) << "no folder";
  EXPECT_EQ(
      texts(c.foldersFile().notes),
      (std::vector<NoteText>{{0, "other users can change \xE2\x80\x9C" + file + "\xE2\x80\x9D"}}));
}

// Whether a folder may be written is judged when it is written, by the same
// rules for every browser: a window's connector lives on while others change
// the folders it found, and a folders variable may lead where others write.
TEST(FoldersFileTest, EveryFolderIsJudgedWhenItIsWritten) {
  using State = Connector::State;
  struct Row {
    const char* name;
    const char* changed;  // below the home: the folder another user can change after the start
    std::vector<std::string> env;  // extra variables
  };
  const Row rows[] = {
      {"a declared folder's parent, once the connector was made", "fork", {}},
      // Chromium's folder is ~/elsewhere/chromium: its parent lets others in.
      {"a table browser's folder the config variable leads to",
       "elsewhere",
       {"CHROME_CONFIG_HOME", "elsewhere"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempHome home(platform::Layout::linux);
    testing::writeFile(home / ".config/tessavin-browser-helper/folders", "chromium ~/fork/hosts\n");
    std::filesystem::create_directories(home / "fork");
    std::filesystem::create_directories(home / "elsewhere/chromium");
    platform::Environment env = home.env();
    if (!row.env.empty()) env[row.env[0]] = home / row.env[1];
    auto files = std::make_shared<testing::FaultyFileSystem>();
    const Connector c(env, platform::Bundle(home / "no-bundle"), platform::Layout::linux, files);
    const std::vector<Connector::Browser> written = connectAll(c);
    ASSERT_FALSE(written.empty());
    const std::string changed = home / row.changed;
    files->answerEntry(changed,
                       {platform::EntryInfo::Kind::directory, ::geteuid(), ::getegid(), 0777});
    try {
      connectAll(c);
      ADD_FAILURE() << "connected";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.errorCase(), HelperError::Case::unusableFolder);
      EXPECT_NE(std::string(e.what()).find("other users can change \xE2\x80\x9C" + changed),
                std::string::npos)
          << e.what();
    }
    // What lies there now may be anybody's: not called connected, and said.
    std::vector<std::string> refused;
    for (const Note& note : notes(c, c.browsers()))
      if (note.topic == Note::Topic::unusableFolder) refused.push_back(note.browsers.at(0));
    std::vector<std::string> off;
    for (const Connector::Browser& b : written)
      if (state(c, b) == State::off()) off.push_back(b.id);
    EXPECT_EQ(refused, off);
    EXPECT_EQ(refused.size(), 1u);
  }
}

class DeclaredFolderTest : public testing::LayoutTest {};

// A declared folder is connected, listed, repaired and disconnected like a
// browser of the table, after them, and the file that declares it is
// never written.
TEST_P(DeclaredFolderTest, VisitedLikeATableBrowserAfterThem) {
  using State = Connector::State;
  testing::TempHome home(GetParam());
  home.install(testing::browser("chrome", GetParam()));
  const std::string file = platform::BaseFolders(GetParam(), home.path(), home.env())
                               .resolve(foldersFileLocation(GetParam()));
  const std::string text =
      "# Tor Browser from its tarball\n"
      "firefox ~/tor/Browser/TorBrowser/Data/Browser/.mozilla/native-messaging-hosts\n"
      "chromium ~/absent/NativeMessagingHosts\n"
      "opera ~/x\n"
      "chromium ~/My Fork/NativeMessagingHosts\n";
  testing::writeFile(file, text);
  ::chmod(file.c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const auto modified = std::filesystem::last_write_time(file);
  std::filesystem::create_directories(home / "tor/Browser/TorBrowser/Data/Browser/.mozilla");
  std::filesystem::create_directories(home / "My Fork");

  const Connector c = home.connector();
  const std::size_t table = browserRowsOf(GetParam()).size();
  ASSERT_EQ(c.browsers().size(), table + 3);
  const Connector::Browser& tor = c.browsers()[table];
  const Connector::Browser& absent = c.browsers()[table + 1];
  const Connector::Browser& fork = c.browsers()[table + 2];
  EXPECT_EQ(tor.name, home / "tor/Browser/TorBrowser/Data/Browser/.mozilla/native-messaging-hosts");
  EXPECT_EQ(tor.kind, BrowserKind::firefox);
  EXPECT_EQ(fork.kind, BrowserKind::chromium);
  EXPECT_EQ(texts(c.foldersFile().notes),
            (std::vector<NoteText>{{4, "the line does not begin with chromium or firefox"}}));
  EXPECT_EQ(state(c, tor), State::off());
  EXPECT_EQ(state(c, absent), State::notInstalled());

  std::vector<std::string> written;
  for (const auto& b : connectAll(c)) written.emplace_back(b.name);
  EXPECT_EQ(written, (std::vector<std::string>{"Google Chrome", std::string(tor.name),
                                               std::string(fork.name)}));
  // Byte for byte what a browser of the table of that kind gets.
  EXPECT_EQ(testing::readFile(tor.name + "/" + std::string(Connector::hostName) + ".json"),
            manifestData(c, c.browser("firefox")));
  EXPECT_EQ(testing::readFile(c.manifestURL(fork)), manifestData(c, c.browser("chrome")));
  EXPECT_EQ(state(c, fork), State::connected());
  EXPECT_FALSE(testing::exists(home / "absent"));

  const std::string otherCopy =
      "/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
  const Connector old({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", otherCopy}},
                      platform::Bundle("/b"), GetParam());
  testing::writeFile(c.manifestURL(fork), manifestData(old, fork));
  EXPECT_EQ(state(c, fork), State::otherHost(otherCopy));
  repairMoved(c);
  EXPECT_EQ(state(c, fork), State::connected());

  EXPECT_TRUE(disconnectAll(c).empty());
  EXPECT_EQ(state(c, tor), State::off());
  EXPECT_EQ(state(c, fork), State::off());

  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(testing::readFile(file), text);
  EXPECT_EQ(std::filesystem::last_write_time(file), modified);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TESSAVIN_FOR_EACH_LAYOUT(DeclaredFolderTest);

}  // namespace
}  // namespace tessavin
