// Test support: the real file system, except that chosen calls fail with a
// chosen errno, the trust rule's questions get chosen answers, and a hook
// runs just before every change, so that a test can swap files under the
// connector's feet. No root, no chmod needed.
#ifndef TESSAVIN_TESTING_FAULTY_FILE_SYSTEM_H
#define TESSAVIN_TESTING_FAULTY_FILE_SYSTEM_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connector/connector.h"
#include "connector/platform/file_system.h"
#include "testing/temp_home.h"

namespace tessavin::testing {

class FaultyFileSystem final : public platform::FileSystem {
 public:
  enum class Call {
    isDirectory,
    isExecutable,
    read,
    open,
    probe,
    list,
    createDirectories,
    replace,
    remove,
    entryInfo,
    realPath,
    writers
  };

  // From the `nth` call of `call` on a path holding `match` ("" = any path),
  // `times` calls (0 = all from there) fail with `code` and the sentence the
  // real system would give (isDirectory and isExecutable answer false;
  // writersOf, which has no errno to give, a list that could not be read).
  void fail(Call call, std::string match, int code, int nth = 1, int times = 1);
  // Answers in place of the real ones, so that a test can show the trust
  // rule owners, modes, access lists and groups it cannot make: entryInfo()
  // and writersOf() of exactly `path`, membersOf() of `group` whoever the
  // owner. A fault set by fail() still comes first.
  void answerEntry(std::string path, platform::EntryInfo entry);
  void answerWriters(std::string path, platform::Writers writers);
  void answerMembers(gid_t group, platform::GroupMembers members);
  // Answers every folder above `path` ("/" included, `path` itself not) as
  // a directory of root's that nobody else may write, so that what lies at
  // and below `path` alone decides, wherever the test's folders lie.
  void answerFoldersAbove(const std::string& path);
  // Reads, listings and isDirectory() of paths at or below the folder
  // `from` go to the same path below `to`, so that a test can lay out
  // system folders (a browser's managed policies) in a temporary one.
  void redirect(std::string from, std::string to);
  // How many faults fired so far.
  int fired() const { return fired_; }
  // Runs with the path just before every replaceFile() and removeFile().
  std::function<void(const std::string&)> beforeChange;

  bool isDirectory(const std::string& path) const override;
  bool isExecutable(const std::string& path) const override;
  // For a path that exists: the uid owns() gave its folder (the longest
  // that holds it), else `owner` when set, else the real answer.
  std::optional<uid_t> ownerOf(const std::string& path) const override;
  std::optional<uid_t> owner;
  // `folder` and everything in it belong to `uid`, as ownerOf() tells.
  void owns(std::string folder, uid_t uid) { owners_.emplace_back(std::move(folder), uid); }
  platform::Result<platform::FileContent> readRegularFile(const std::string& path,
                                                          std::size_t limit) const override;
  platform::Result<platform::UniqueFd> openRegularFile(const std::string& path) const override;
  platform::Result<> probeRead(const std::string& path, std::size_t limit) const override;
  platform::Result<std::vector<std::string>> listFolder(const std::string& path) const override;
  platform::Result<platform::Inode> createDirectories(const std::string& path) const override;
  platform::Result<> replaceFile(const std::string& path, std::string_view data,
                                 const platform::Inode* folder,
                                 const platform::FileIdentity* previous) const override;
  platform::Result<> removeFile(const std::string& path,
                                const platform::FileIdentity& previous) const override;
  platform::Result<platform::EntryInfo> entryInfo(const std::string& path) const override;
  platform::Result<std::string> realPath(const std::string& path) const override;
  platform::Writers writersOf(const std::string& path,
                              const platform::EntryInfo& entry) const override;
  platform::GroupMembers membersOf(gid_t group, uid_t account) const override;

 private:
  struct Rule {
    Call call;
    std::string match;
    int code;
    int nth;
    int times;
    mutable int seen = 0;
  };
  // The errno for this call on `path`, or 0 to let it through.
  int faultFor(Call call, const std::string& path) const;
  // `path` after redirect().
  std::string redirected(const std::string& path) const;

  std::vector<Rule> rules_;
  std::vector<std::pair<std::string, std::string>> redirects_;
  std::vector<std::pair<std::string, uid_t>> owners_;
  std::map<std::string, platform::EntryInfo> entries_;
  std::map<std::string, platform::Writers> writers_;
  std::map<gid_t, platform::GroupMembers> members_;
  mutable int fired_ = 0;
  std::shared_ptr<const platform::FileSystem> real_ = platform::posixFileSystem();
};

// A throwaway home with the given browsers installed and connected, its
// connector going through a FaultyFileSystem with no fault set yet.
struct ConnectedHome {
  explicit ConnectedHome(const std::vector<std::string>& browserIds);
  TempHome home{platform::Layout::macos};  // the fault tests name its folders
  std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
  Connector connector;
};

}  // namespace tessavin::testing

#endif
