#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "testing/pipes.h"

namespace tessavin::testing {

namespace {

using Clock = std::chrono::steady_clock;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int statusOf(int wstatus) {
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Sets up `stream` as the child's descriptor `target`; for a pipe, returns
// the parent's end in `*parentEnd` and the child's in `*childEnd`.
bool plan(posix_spawn_file_actions_t* actions, const Stream& stream, int target, bool parentWrites,
          bool nonBlocking, int* parentEnd, int* childEnd) {
  switch (stream.kind) {
    case Stream::Kind::pipe: {
      int fds[2];
      if (makePipe(fds) != 0) return false;
      *childEnd = parentWrites ? fds[0] : fds[1];
      *parentEnd = parentWrites ? fds[1] : fds[0];
      // The flag belongs to the child's open end alone, and dup2 keeps it.
      if (nonBlocking && ::fcntl(*childEnd, F_SETFL, ::fcntl(*childEnd, F_GETFL) | O_NONBLOCK) != 0)
        return false;
      return posix_spawn_file_actions_adddup2(actions, *childEnd, target) == 0;
    }
    case Stream::Kind::null:
      return posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                              parentWrites ? O_RDONLY : O_WRONLY, 0) == 0;
    case Stream::Kind::file:
      return posix_spawn_file_actions_addopen(actions, target, stream.path.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0600) == 0;
    case Stream::Kind::appendFile:
      return posix_spawn_file_actions_addopen(actions, target, stream.path.c_str(),
                                              O_WRONLY | O_CREAT | O_APPEND, 0600) == 0;
  }
  return false;
}

}  // namespace

Child::Child(const ChildOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int childIn = -1, childOut = -1, childErr = -1;
  const bool nb = options.nonBlockingPipes;
  bool planned = plan(&actions, options.in, 0, true, nb, &in_, &childIn) &&
                 plan(&actions, options.out, 1, false, nb, &out_, &childOut) &&
                 plan(&actions, options.err, 2, false, nb, &err_, &childErr);
  for (const auto& [parentFd, childFd] : options.extraFds)
    planned = planned && posix_spawn_file_actions_adddup2(&actions, parentFd, childFd) == 0;

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.ownProcessGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  std::vector<std::string> args = options.args;
  if (args.empty()) args.push_back(options.program);
  std::vector<std::string> envText;
  for (const auto& [name, value] : options.env) envText.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  if (planned) {
    const bool search = options.program.find('/') == std::string::npos;
    const int failed = search ? posix_spawnp(&pid_, options.program.c_str(), &actions, &attributes,
                                             argv.data(), envp.data())
                              : posix_spawn(&pid_, options.program.c_str(), &actions, &attributes,
                                            argv.data(), envp.data());
    if (failed != 0) {
      pid_ = -1;
      error_ = "could not start " + options.program + ": " + std::strerror(failed);
    }
  } else {
    error_ = "could not set up the streams of " + options.program;
  }
  group_ = options.ownProcessGroup;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  closeFd(childIn);
  closeFd(childOut);
  closeFd(childErr);
  if (pid_ <= 0) {
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
  }
  // A child that stops reading must fail our write, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      status_(other.status_),
      in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      outText_(std::move(other.outText_)),
      errText_(std::move(other.errText_)),
      error_(std::move(other.error_)) {}

Child::~Child() {
  closeIn();
  closeOut();
  closeFd(err_);
  if (pid_ > 0 && !status_) kill();
}

void Child::closeIn() { closeFd(in_); }
void Child::closeOut() { closeFd(out_); }

void Child::kill() {
  if (pid_ <= 0 || status_) return;
  ::kill(group_ ? -pid_ : pid_, SIGKILL);
  int wstatus = 0;
  while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  status_ = statusOf(wstatus);
}

bool Child::signal(int signalNumber) {
  if (pid_ <= 0 || status_) return false;
  return ::kill(group_ ? -pid_ : pid_, signalNumber) == 0;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int wstatus = 0;
    const pid_t done = ::waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) {
      status_ = statusOf(wstatus);
      break;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

bool Child::communicate(const std::string& data, std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return false;
  const auto deadline = Clock::now() + timeout;
  std::size_t written = 0;
  if (in_ >= 0) {
    ::fcntl(in_, F_SETFL, O_NONBLOCK);
    if (data.empty()) closeIn();
  }
  while (out_ >= 0 || err_ >= 0 || in_ >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      kill();
      return false;
    }
    if (::poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_) {
        const ssize_t w = ::write(in_, data.data() + written, data.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written >= data.size()) closeIn();
        continue;
      }
      char buffer[65536];
      const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      const bool isOut = fds[i].fd == out_;
      if (r <= 0) {
        closeFd(isOut ? out_ : err_);
      } else {
        (isOut ? outText_ : errText_).append(buffer, static_cast<std::size_t>(r));
      }
    }
  }
  return true;
}

ChildResult runChild(const ChildOptions& options, const std::string& input, int timeoutSeconds) {
  ChildResult result;
  Child child(options);
  if (!child.started()) {
    result.err = child.error();
    return result;
  }
  const auto timeout = std::chrono::seconds(timeoutSeconds);
  const auto begun = Clock::now();
  if (!child.communicate(input, timeout)) return result;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(timeout - (Clock::now() - begun));
  const auto status = child.wait(std::max(left, std::chrono::milliseconds(0)));
  result.out = child.out();
  result.err = child.err();
  if (status) result.status = *status;
  return result;
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const platform::Environment& env, const std::string& input,
                     int timeoutSeconds) {
  ChildOptions options;
  options.program = program;
  options.args = args;
  options.env = env;
  return runChild(options, input, timeoutSeconds);
}

}  // namespace tessavin::testing
