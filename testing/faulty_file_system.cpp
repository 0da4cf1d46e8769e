#include "testing/faulty_file_system.h"

#include "connector/connect.h"
#include "connector/platform/files.h"

namespace tessavin::testing {

using platform::Failure;
using platform::failureOf;
using Action = platform::Failure::Action;

void FaultyFileSystem::fail(Call call, std::string match, int code, int nth, int times) {
  rules_.push_back(Rule{call, std::move(match), code, nth, times});
}

int FaultyFileSystem::faultFor(Call call, const std::string& path) const {
  for (const Rule& rule : rules_) {
    if (rule.call != call || path.find(rule.match) == std::string::npos) continue;
    int index = ++rule.seen;
    if (index < rule.nth || (rule.times > 0 && index >= rule.nth + rule.times)) continue;
    ++fired_;
    return rule.code;
  }
  return 0;
}

void FaultyFileSystem::answerEntry(std::string path, platform::EntryInfo entry) {
  entries_[std::move(path)] = entry;
}

void FaultyFileSystem::answerWriters(std::string path, platform::Writers writers) {
  writers_[std::move(path)] = std::move(writers);
}

void FaultyFileSystem::answerMembers(gid_t group, platform::GroupMembers members) {
  members_[group] = members;
}

void FaultyFileSystem::answerFoldersAbove(const std::string& path) {
  platform::EntryInfo roots;
  roots.kind = platform::EntryInfo::Kind::directory;
  roots.mode = 0755;
  for (std::string folder = path; folder != "/" && folder.find('/') != std::string::npos;) {
    folder = platform::parentPath(folder);
    answerEntry(folder, roots);
  }
}

void FaultyFileSystem::redirect(std::string from, std::string to) {
  redirects_.emplace_back(std::move(from), std::move(to));
}

std::string FaultyFileSystem::redirected(const std::string& path) const {
  for (const auto& [from, to] : redirects_) {
    if (path.compare(0, from.size(), from) == 0 &&
        (path.size() == from.size() || path[from.size()] == '/'))
      return to + path.substr(from.size());
  }
  return path;
}

bool FaultyFileSystem::isDirectory(const std::string& path) const {
  return faultFor(Call::isDirectory, path) == 0 && real_->isDirectory(redirected(path));
}

bool FaultyFileSystem::isExecutable(const std::string& path) const {
  return faultFor(Call::isExecutable, path) == 0 && real_->isExecutable(path);
}

std::optional<uid_t> FaultyFileSystem::ownerOf(const std::string& path) const {
  const std::optional<uid_t> real = real_->ownerOf(path);
  if (!real) return real;
  const std::pair<std::string, uid_t>* deepest = nullptr;
  for (const auto& entry : owners_) {
    const std::string& folder = entry.first;
    const bool inside = path.compare(0, folder.size(), folder) == 0 &&
                        (path.size() == folder.size() || path[folder.size()] == '/');
    if (inside && (deepest == nullptr || folder.size() > deepest->first.size())) deepest = &entry;
  }
  if (deepest != nullptr) return deepest->second;
  return owner ? owner : real;
}

platform::Result<platform::FileContent> FaultyFileSystem::readRegularFile(const std::string& path,
                                                                          std::size_t limit) const {
  if (int code = faultFor(Call::read, path)) return failureOf(Action::read, path, code);
  return real_->readRegularFile(redirected(path), limit);
}

platform::Result<platform::UniqueFd> FaultyFileSystem::openRegularFile(
    const std::string& path) const {
  if (int code = faultFor(Call::open, path)) return failureOf(Action::open, path, code);
  return real_->openRegularFile(path);
}

platform::Result<> FaultyFileSystem::probeRead(const std::string& path, std::size_t limit) const {
  if (int code = faultFor(Call::probe, path)) return failureOf(Action::open, path, code);
  return real_->probeRead(path, limit);
}

platform::Result<std::vector<std::string>> FaultyFileSystem::listFolder(
    const std::string& path) const {
  if (int code = faultFor(Call::list, path)) return failureOf(Action::read, path, code);
  return real_->listFolder(redirected(path));
}

platform::Result<platform::Inode> FaultyFileSystem::createDirectories(
    const std::string& path) const {
  if (int code = faultFor(Call::createDirectories, path))
    return failureOf(Action::createFolder, path, code);
  return real_->createDirectories(path);
}

platform::Result<> FaultyFileSystem::replaceFile(const std::string& path, std::string_view data,
                                                 const platform::Inode* folder,
                                                 const platform::FileIdentity* previous) const {
  if (beforeChange) beforeChange(path);
  if (int code = faultFor(Call::replace, path)) return failureOf(Action::save, path, code);
  return real_->replaceFile(path, data, folder, previous);
}

platform::Result<> FaultyFileSystem::removeFile(const std::string& path,
                                                const platform::FileIdentity& previous) const {
  if (beforeChange) beforeChange(path);
  if (int code = faultFor(Call::remove, path)) return failureOf(Action::remove, path, code);
  return real_->removeFile(path, previous);
}

platform::Result<platform::EntryInfo> FaultyFileSystem::entryInfo(const std::string& path) const {
  if (int code = faultFor(Call::entryInfo, path)) return failureOf(Action::open, path, code);
  if (auto answer = entries_.find(path); answer != entries_.end()) return answer->second;
  return real_->entryInfo(path);
}

platform::Result<std::string> FaultyFileSystem::realPath(const std::string& path) const {
  if (int code = faultFor(Call::realPath, path)) return failureOf(Action::open, path, code);
  return real_->realPath(path);
}

platform::Writers FaultyFileSystem::writersOf(const std::string& path,
                                              const platform::EntryInfo& entry) const {
  if (faultFor(Call::writers, path) != 0) {
    platform::Writers unread;
    unread.known = false;
    return unread;
  }
  if (auto answer = writers_.find(path); answer != writers_.end()) return answer->second;
  return real_->writersOf(path, entry);
}

platform::GroupMembers FaultyFileSystem::membersOf(gid_t group, uid_t account) const {
  if (auto answer = members_.find(group); answer != members_.end()) return answer->second;
  return real_->membersOf(group, account);
}

ConnectedHome::ConnectedHome(const std::vector<std::string>& browserIds)
    : connector(home.connector(files)) {
  for (const std::string& id : browserIds) home.install(browser(id));
  connectAll(connector);
}

}  // namespace tessavin::testing
