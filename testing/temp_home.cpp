#include "testing/temp_home.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "connector/platform/files.h"
#include "connector/platform/trust.h"

namespace tessavin::testing {

namespace fs = std::filesystem;

namespace {

std::string temporaryBase() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(temporaryBase()) {}

TempDir::TempDir(const std::string& base) {
  std::error_code ignored;
  fs::create_directories(base, ignored);
  std::string pattern = base + "/tessavin-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  // By its real path: the programs name their own files by theirs, and a
  // temporary folder may lie behind a link (/var is /private/var on macOS).
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(buffer.data(), nullptr), &std::free);
  path_ = real ? real.get() : buffer.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Tests may have taken rights away; give them back so removal succeeds.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  fs::remove_all(path_, ignored);
}

PrivateDir::PrivateDir() : TempDir(TESSAVIN_PRIVATE_TMP) {}

bool PrivateDir::isPrivate() const {
  const platform::PathTrust trust = platform::examinePath(*platform::posixFileSystem(), path());
  return trust.trusted() && trust.sharedFolder.empty();
}

std::string TempDir::operator/(const std::string& relative) const {
  return platform::joinPath(path_, relative);
}

platform::Environment TempHome::env(bool withHostVariable) const {
  platform::Environment e{{"HOME", path()}};
  if (withHostVariable) e["TESSAVIN_HELPER_HOST"] = host();
  return e;
}

std::string TempHome::host() const {
  std::string p = *this / "host/pellorn-native-host";
  if (!exists(p)) {
    writeFile(p, "#!/bin/sh\nexit 0\n");
    makeExecutable(p);
  }
  return p;
}

Connector TempHome::connector(std::shared_ptr<const platform::FileSystem> files) const {
  return Connector(env(), platform::Bundle(*this / "no-bundle"), layout_, std::move(files));
}

std::string TempHome::dataDir(const BrowserRow& b) const {
  return platform::BaseFolders(layout_, path(), env(false)).resolve(b.in(layout_).sign);
}

void TempHome::install(const Connector::Browser& b) const {
  std::error_code ec;
  fs::create_directories(b.dataDirs.front(), ec);
  ASSERT_FALSE(ec) << ec.message();
}

void TempHome::install(const BrowserRow& b) const {
  std::error_code ec;
  fs::create_directories(dataDir(b), ec);
  ASSERT_FALSE(ec) << ec.message();
}

void writeFile(const std::string& path, const std::string& content) {
  std::error_code ec;
  fs::create_directories(platform::parentPath(path), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  ASSERT_TRUE(out.good()) << "could not write " << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void makeExecutable(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path; }

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const BrowserRow& browser(const std::string& id, platform::Layout layout) {
  for (const auto& b : browserRowsOf(layout))
    if (b.id == id) return b;
  throw std::invalid_argument("no browser " + id);
}

void makeBundle(const std::string& root, const std::string& infoPlist) {
  writeFile(platform::joinPath(root, "Contents/Info.plist"), infoPlist);
}

std::string makeProgramBundle(const std::string& root) {
  const std::string program = root + "/Contents/MacOS/helper";
  for (const std::string& file :
       {program, root + "/" + std::string(platform::Bundle::kHostRelativePath)}) {
    writeFile(file, "#!/bin/sh\n");
    makeExecutable(file);
  }
  // Whatever the umask: no group or other may write.
  for (const char* folder : {"", "/Contents", "/Contents/MacOS", "/Contents/Helpers"})
    makeExecutable(root + folder);
  return program;
}

std::string plistWith(const std::string& key, const std::string& valueXml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>" +
         key + "</key>" + valueXml + "</dict></plist>\n";
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace tessavin::testing
