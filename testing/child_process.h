// Test support: runs a program as a child process with an environment of the
// test's choosing, feeds it input and collects what it writes.
#ifndef TESSAVIN_TESTING_CHILD_PROCESS_H
#define TESSAVIN_TESTING_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connector/platform/environment.h"

namespace tessavin::testing {

// Where one of the child's standard streams goes.
struct Stream {
  enum class Kind { pipe, null, file, appendFile };
  Kind kind = Kind::pipe;
  std::string path;  // for file (created or truncated, mode 0600) and appendFile

  static Stream pipe() { return {}; }
  static Stream null() { return {Kind::null, {}}; }
  static Stream file(std::string p) { return {Kind::file, std::move(p)}; }
  static Stream appendTo(std::string p) { return {Kind::appendFile, std::move(p)}; }
};

struct ChildOptions {
  std::string program;            // a path; looked up on PATH when it has no slash
  std::vector<std::string> args;  // argument 0 included; empty means {program}
  platform::Environment env;      // exactly the child's environment
  Stream in = Stream::pipe();     // a pipe: the parent holds its writing end
  Stream out = Stream::pipe();    // a pipe: the parent holds its reading end
  Stream err = Stream::pipe();
  // Parent descriptors the child gets as the given numbers (3 and up).
  std::vector<std::pair<int, int>> extraFds;
  bool ownProcessGroup = false;  // the child leads a process group of its own
  // O_NONBLOCK on the child's ends of its piped streams (the parent's ends
  // stay blocking), as some callers hand them over.
  bool nonBlockingPipes = false;
};

// A started child. The destructor kills it (its group, when it has one) if
// it still runs, reaps it and closes the parent's ends.
class Child {
 public:
  // Starts the child; started() is false (and error() says why) on failure.
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }
  // The parent's ends of piped streams, -1 for the others (or once closed).
  int inFd() const { return in_; }
  int outFd() const { return out_; }
  int errFd() const { return err_; }
  void closeIn();
  void closeOut();

  // Writes `data` to the child's input, then closes it, while collecting
  // the piped output and error streams until both end or `timeout` passes
  // (the child is then killed). Returns false on the timeout.
  bool communicate(const std::string& data, std::chrono::milliseconds timeout);
  const std::string& out() const { return outText_; }
  const std::string& err() const { return errText_; }

  // The exit status (or 128 + signal number) once the child has ended,
  // waiting at most `timeout`; nothing if it still runs then.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Kills the child (its group, when it has one) and reaps it.
  void kill();
  // Sends `signalNumber` to the child (its group, when it has one) without
  // waiting for it; false when it has ended or could not be signalled.
  bool signal(int signalNumber);

 private:
  pid_t pid_ = -1;
  bool group_ = false;
  std::optional<int> status_;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outText_, errText_;
  std::string error_;
};

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal number; -1 after a timeout
  std::string out;
  std::string err;
};

// Runs the child to its end: feeds it `input`, collects its piped output
// and error. Gives up, killing the child, after `timeoutSeconds`.
ChildResult runChild(const ChildOptions& options, const std::string& input = "",
                     int timeoutSeconds = 30);

// The same for `program` with `args` (argument 0 is `program`) and exactly
// `env`.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const platform::Environment& env, const std::string& input = "",
                     int timeoutSeconds = 30);

}  // namespace tessavin::testing

#endif
