// The least a command-line run can do: the same file work as the helper's
// commands and the same number of output lines, in plain C++ on the same
// language runtime, with nothing else. The benchmark compares the helper
// against it.
//
//   reference-cli status       five manifests read whole, one vault probe, 7 lines
//   reference-cli connect      five atomic writes (temporary file, sync, rename), 6 lines
//   reference-cli disconnect   five manifests read whole and removed, 1 line
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kIds[] = {"chrome", "edge", "brave", "chromium", "firefox"};
const char* const kDataDirs[] = {"Google/Chrome", "Microsoft Edge", "BraveSoftware/Brave-Browser",
                                 "Chromium", "Mozilla"};
const char kFile[] = "com.tessavin.pellorn.json";

std::string home() {
  const char* h = std::getenv("HOME");
  return h != nullptr ? h : "";
}

std::string manifestDir(int i) {
  return home() + "/Library/Application Support/" + kDataDirs[i] + "/NativeMessagingHosts";
}

void line(const std::string& text) {
  std::string bytes = text + "\n";
  if (::write(STDOUT_FILENO, bytes.data(), bytes.size()) < 0) std::exit(1);
}

std::string readWhole(const std::string& path) {
  std::string content;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  struct stat st {};
  if (::fstat(fd, &st) == 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return content;
}

std::string probeVault() {
  const std::string name = "com.tessavin.pellorn";
  const std::string candidates[] = {
      home() + "/Library/Containers/" + name + "/Data/Library/Application Support/" + name +
          "/pellorn/vault.pvault",
      home() + "/Library/Application Support/" + name + "/pellorn/vault.pvault",
  };
  for (const std::string& candidate : candidates) {
    int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[8];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n >= 0) return candidate;
  }
  return "not found";
}

int status() {
  line("host: " + home() + "/host (present)");
  line("vault: " + probeVault());
  for (int i = 0; i < 5; ++i) {
    std::string manifest = readWhole(manifestDir(i) + "/" + kFile);
    line(std::string(kIds[i]) + (manifest.empty() ? ": off" : ": connected"));
  }
  return 0;
}

int connect() {
  const std::string body =
      "{\n  \"allowed_origins\": [\n    \"chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/\",\n"
      "    \"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/\"\n  ],\n"
      "  \"description\": \"Tessavin vault bridge (moves encrypted vault bytes only)\",\n"
      "  \"name\": \"com.tessavin.pellorn\",\n  \"path\": \"" + home() + "/host\",\n"
      "  \"type\": \"stdio\"\n}";
  std::string written[5];
  for (int i = 0; i < 5; ++i) {
    const std::string target = manifestDir(i) + "/" + kFile;
    const std::string temporary = manifestDir(i) + "/." + kFile + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    if (::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
      return 1;
    written[i] = target;
  }
  line("Connected: Google Chrome, Microsoft Edge, Brave, Chromium, Firefox");
  for (const std::string& path : written) line("  " + path);
  return 0;
}

int disconnect() {
  for (int i = 0; i < 5; ++i) {
    const std::string target = manifestDir(i) + "/" + kFile;
    if (!readWhole(target).empty()) ::unlink(target.c_str());
  }
  line("Disconnected.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "status") == 0) return status();
  if (argc == 2 && std::strcmp(argv[1], "connect") == 0) return connect();
  if (argc == 2 && std::strcmp(argv[1], "disconnect") == 0) return disconnect();
  line("usage: reference-cli status|connect|disconnect");
  return 2;
}
