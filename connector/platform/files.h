// The file services the connector needs, on POSIX. Paths are byte strings.
// Every failure is a FileError whose what() is a sentence that names the file
// and the system's reason.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_FILES_H
#define TESSAVIN_CONNECTOR_PLATFORM_FILES_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessavin::platform {

class FileError : public std::runtime_error {
 public:
  FileError(std::string path, int code, const std::string& description)
      : std::runtime_error(description), path_(std::move(path)), code_(code) {}
  const std::string& path() const { return path_; }
  // The errno value behind the failure (0 when there is none).
  int code() const { return code_; }

 private:
  std::string path_;
  int code_;
};

// Closes the descriptor on every path out of a scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Opens `path` read-only without blocking (a FIFO without a writer does not
// wait for one) and without becoming its controlling terminal. Returns the
// descriptor, or -1 with errno set.
int openForReading(const std::string& path);

// `a` + "/" + `b`, with no doubled slash when `a` already ends in one.
std::string joinPath(const std::string& a, const std::string& b);
// Everything before the last slash ("." when there is none, "/" for "/x").
std::string parentPath(const std::string& path);
// Everything after the last slash.
std::string fileName(const std::string& path);

// Exists and is a directory, links followed.
bool isDirectory(const std::string& path);
// Something exists at `path` and this process (its effective user) may
// execute it.
bool isExecutable(const std::string& path);

// The whole content of the regular file at `path` (links followed). Never
// blocks: a FIFO, socket or device is refused without being read. Refuses,
// as unreadable, a file larger than `limit` bytes. Returns std::nullopt on
// any failure.
std::optional<std::string> readRegularFile(const std::string& path,
                                           std::size_t limit = 16u << 20);

// Creates `path` and its missing parents with mode 0777 less the umask. An
// existing directory (or link to one) is no failure. Throws FileError.
void createDirectories(const std::string& path);

// Removes the file (or link) at `path`; returns false, silently, on failure.
bool removeFile(const std::string& path);

// Opens the regular file at `path` (links followed) for reading without
// blocking. On failure returns -1 with errno set (a folder gives EISDIR, a
// FIFO, socket or device EINVAL, without being read) and `*description` set
// to a sentence naming the file and the reason.
int openRegularFile(const std::string& path, std::string* description);

// Opens the regular file at `path` without blocking, reads at most `limit`
// bytes with one read, discards them and closes it. Returns 0 on success, or
// the errno of the failure (a non-regular file gives EINVAL), with
// `*description` set to a sentence naming the file and the reason.
int probeRead(const std::string& path, std::size_t limit,
              std::string* description);

// The sentence for a failure of `action` ("open", "read", "save", "create
// the folder") on `path` with errno `code`.
std::string describeFailure(const std::string& action, const std::string& path,
                            int code);

}  // namespace tessavin::platform

#endif
