/* The least a command-line run can do: the same file work as the helper's
 * commands and the same number of output lines, in C linked only to libc,
 * with nothing else. The benchmark compares the helper against it.
 *
 *   reference-cli status      five manifests read whole, one 8-byte vault probe, 7 lines
 *   reference-cli connect     five durable replacements (temporary, write, fsync,
 *                             rename, fsync of the folder), 6 lines
 *   reference-cli disconnect  five manifests read whole and removed, 1 line
 *
 * The further browsers of the macOS layout are absent from the benchmark
 * home: status and connect look for each one's folders, disconnect tries
 * each one's manifest. Their folders come from the helper's browser table
 * (browser_folders.h, which bench/run makes with folder_tables).
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browser_folders.h"

static const char* const ids[] = {"chrome", "edge", "brave", "chromium", "firefox"};
enum {
  kFurtherDirs = sizeof furtherDataDirs / sizeof *furtherDataDirs,
  kFurther = sizeof furtherManifestDirs / sizeof *furtherManifestDirs
};
static const char file[] = "com.tessavin.pellorn.json";
static const char* home = "";

static void line(const char* text) {
  char bytes[8200];
  size_t n = strlen(text);
  if (n >= sizeof bytes) exit(1);
  memcpy(bytes, text, n);
  bytes[n] = '\n';
  if (write(STDOUT_FILENO, bytes, n + 1) < 0) exit(1);
}

static void manifestDir(int i, char* out, size_t size) {
  snprintf(out, size, "%s/Library/Application Support/%s", home, fiveManifestDirs[i]);
}

/* How many of the further browsers are installed (none in the benchmark home). */
static int furtherInstalled(void) {
  int found = 0;
  for (int i = 0; i < kFurtherDirs; ++i) {
    char dir[2048];
    struct stat st;
    snprintf(dir, sizeof dir, "%s/Library/Application Support/%s", home, furtherDataDirs[i]);
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) ++found;
  }
  return found;
}

/* Reads the whole file; returns its size, or -1 when it cannot be read. */
static long readWhole(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  size_t capacity = (size_t)st.st_size + 1, used = 0;
  char* content = malloc(capacity);
  ssize_t n;
  while (content != NULL && (n = read(fd, content + used, capacity - used)) > 0) {
    used += (size_t)n;
    if (used == capacity) content = realloc(content, capacity *= 2);
  }
  free(content);
  close(fd);
  return (long)used;
}

static int status(void) {
  char text[8192], path[4096];
  snprintf(text, sizeof text, "host: %s/host (present)", home);
  line(text);
  const char* name = "com.tessavin.pellorn";
  snprintf(path, sizeof path,
           "%s/Library/Containers/%s/Data/Library/Application Support/%s/pellorn/vault.pvault",
           home, name, name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    snprintf(path, sizeof path, "%s/Library/Application Support/%s/pellorn/vault.pvault", home,
             name);
    fd = open(path, O_RDONLY | O_CLOEXEC);
  }
  char probe[8];
  if (fd >= 0 && read(fd, probe, sizeof probe) >= 0)
    snprintf(text, sizeof text, "vault: %s", path);
  else
    snprintf(text, sizeof text, "vault: not found");
  if (fd >= 0) close(fd);
  line(text);
  for (int i = 0; i < 5; ++i) {
    char dir[2048];
    manifestDir(i, dir, sizeof dir);
    snprintf(path, sizeof path, "%s/%s", dir, file);
    snprintf(text, sizeof text, "%s: %s", ids[i], readWhole(path) > 0 ? "connected" : "off");
    line(text);
  }
  return furtherInstalled() == 0 ? 0 : 1;
}

static int connect(void) {
  char body[4096], written[5][4096];
  int size = snprintf(
      body, sizeof body,
      "{\n  \"allowed_origins\": [\n    \"chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/\",\n"
      "    \"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/\"\n  ],\n"
      "  \"description\": \"Tessavin vault bridge (moves encrypted vault bytes only)\",\n"
      "  \"name\": \"com.tessavin.pellorn\",\n  \"path\": \"%s/host\",\n"
      "  \"type\": \"stdio\"\n}",
      home);
  if (furtherInstalled() != 0) return 1;
  for (int i = 0; i < 5; ++i) {
    char dir[2048], temporary[4096];
    manifestDir(i, dir, sizeof dir);
    snprintf(written[i], sizeof written[i], "%s/%s", dir, file);
    snprintf(temporary, sizeof temporary, "%s/.%s.tmp", dir, file);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    if (write(fd, body, (size_t)size) != size || fsync(fd) != 0 || close(fd) != 0 ||
        rename(temporary, written[i]) != 0)
      return 1;
    int folder = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) return 1;
    close(folder);
  }
  line("Connected: Google Chrome, Microsoft Edge, Brave, Chromium, Firefox");
  for (int i = 0; i < 5; ++i) {
    char text[8192];
    snprintf(text, sizeof text, "  %.4095s", written[i]);
    line(text);
  }
  return 0;
}

static int disconnect(void) {
  for (int i = 0; i < 5; ++i) {
    char dir[2048], path[4096];
    manifestDir(i, dir, sizeof dir);
    snprintf(path, sizeof path, "%s/%s", dir, file);
    if (readWhole(path) > 0) unlink(path);
  }
  for (int i = 0; i < kFurther; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/Library/Application Support/%s/%s", home,
             furtherManifestDirs[i], file);
    if (readWhole(path) > 0) unlink(path);
  }
  line("Disconnected.");
  return 0;
}

int main(int argc, char** argv) {
  const char* h = getenv("HOME");
  if (h != NULL) home = h;
  if (argc == 2 && strcmp(argv[1], "status") == 0) return status();
  if (argc == 2 && strcmp(argv[1], "connect") == 0) return connect();
  if (argc == 2 && strcmp(argv[1], "disconnect") == 0) return disconnect();
  line("usage: reference-cli status|connect|disconnect");
  return 2;
}
