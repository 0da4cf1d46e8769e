// Test support: a throwaway home directory, so that no test touches the real
// one, and small helpers for laying out browsers, hosts and bundles in it.
#ifndef TESSAVIN_TESTING_TEMP_HOME_H
#define TESSAVIN_TESTING_TEMP_HOME_H

#include <string>
#include <vector>

#include "connector/connector.h"

namespace tessavin::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes away.
class TempDir {
 public:
  TempDir();
  // The same under `base`, which is made when missing.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// A fresh directory inside the build folder rather than the shared $TMPDIR:
// a place from which a host may be registered, since the connector refuses
// a host below a folder that others may write, such as /tmp.
class PrivateDir : public TempDir {
 public:
  PrivateDir();
  // Whether no folder on the way to it may be written by others (not so
  // when the build folder itself lies below a shared one); a test that
  // needs the privacy skips without it.
  bool isPrivate() const;
};

// A home laid out as `layout` says (the build's layout by default).
class TempHome : public TempDir {
 public:
  explicit TempHome(platform::Layout layout = platform::buildLayout) : layout_(layout) {}

  platform::Layout layout() const { return layout_; }
  // The environment a connector built for this home sees: HOME set, and
  // TESSAVIN_HELPER_HOST set to host() unless `withHostVariable` is false.
  platform::Environment env(bool withHostVariable = true) const;
  // An executable host file inside the home ("<home>/host/pellorn-native-host");
  // made when first asked for.
  std::string host() const;
  // The rows of the browser table in this home's layout, in table order.
  const std::vector<BrowserRow>& browsers() const { return browserRowsOf(layout_); }
  // A connector over this home and its layout, with the given host and no
  // bundle extras, reaching the disk through `files`.
  Connector connector(
      std::shared_ptr<const platform::FileSystem> files = platform::posixFileSystem()) const;

  // Creates the browser's data directory (the first of the layout's).
  void install(const BrowserRow& browser) const;
  void install(const Connector::Browser& browser) const;
  std::string dataDir(const BrowserRow& browser) const;

 private:
  platform::Layout layout_;
};

// Writes `content` to `path`, creating its folders. Fails the test on error.
void writeFile(const std::string& path, const std::string& content);
// The file's bytes, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void makeExecutable(const std::string& path);
// Names in the folder, "." and ".." left out, sorted.
std::vector<std::string> listFolder(const std::string& path);
// The browser with this id from the layout's table (the first five are in
// every layout).
const BrowserRow& browser(const std::string& id, platform::Layout layout = platform::buildLayout);

// A bundle folder at `root` with the given Info.plist text (XML).
void makeBundle(const std::string& root, const std::string& infoPlist);
// A bundle at `root` holding a program in Contents/MacOS and a host in
// Contents/Helpers, both executable and only ours to change; gives the
// program's path, for platform::Bundle::containing().
std::string makeProgramBundle(const std::string& root);
// An XML property list holding one key whose value is `valueXml`.
std::string plistWith(const std::string& key, const std::string& valueXml);

bool runningAsRoot();

}  // namespace tessavin::testing

#endif
