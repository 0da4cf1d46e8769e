/* The least a command-line run can do: the same file work as the helper's
 * commands and the same number of output lines, in C linked only to libc,
 * with nothing else. The benchmark compares the helper against it.
 *
 *   reference-cli status      the trust walk of the program's bundle (every
 *                             folder from the program up to "/" looked at
 *                             without following links, the host's and
 *                             Info.plist's entries, the host's execute
 *                             check, Info.plist read whole); the folders
 *                             file read, and for each of its lines the
 *                             folders from the line's folder up looked at,
 *                             each folder once however many lines share it;
 *                             each row's folders that mean installed looked
 *                             at until one is there, an installed row's
 *                             manifest read whole; the folders from each
 *                             manifest read up to "/" looked at, each once;
 *                             each policy folder and each sandbox's folder
 *                             looked at once; one 8-byte vault probe; a line
 *                             for each installed row and two more
 *   reference-cli connect     five durable replacements (temporary, write,
 *                             fsync, rename, fsync of the folder), 6 lines
 *   reference-cli disconnect  the trust walk of the bundle and the folders
 *                             file read, as for status (which manifests are
 *                             the helper's depends on its host), then every
 *                             row's manifest read whole and removed, 1 line
 *
 * The first five rows are the browsers the benchmark home has installed
 * and connected. The folders come from the helper's browser table
 * (browser_folders.h, which bench/run makes with folder_tables for the
 * layout measured); they are relative to HOME unless absolute.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browser_folders.h"

enum {
  kRows = sizeof rowManifestDirs / sizeof *rowManifestDirs,
  kMoreManifestDirs = sizeof rowMoreManifestDirs / sizeof *rowMoreManifestDirs,
  kDataDirs = sizeof rowDataDirs / sizeof *rowDataDirs,
  kPolicyFolders = sizeof policyFolders / sizeof *policyFolders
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

/* `relative` below the home, or itself when absolute. */
static void place(const char* relative, char* out, size_t size) {
  if (relative[0] == '/')
    snprintf(out, size, "%s", relative);
  else
    snprintf(out, size, "%s/%s", home, relative);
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

/* The folders already looked at: an open-addressing set of paths. */
enum { kSeen = 1 << 14 };
static char* seen[kSeen];

static int firstTime(const char* path) {
  unsigned long h = 5381;
  for (const char* c = path; *c; ++c) h = h * 33 + (unsigned char)*c;
  for (unsigned long i = h % kSeen;; i = (i + 1) % kSeen) {
    if (seen[i] == NULL) {
      seen[i] = strdup(path);
      return 1;
    }
    if (strcmp(seen[i], path) == 0) return 0;
  }
}

/* Looks at `path` and every folder above it not looked at yet, without
 * following links. */
static void walkUp(const char* path) {
  char at[4096];
  snprintf(at, sizeof at, "%s", path);
  for (;;) {
    if (!firstTime(at)) return;
    struct stat st;
    lstat(at, &st);
    char* slash = strrchr(at, '/');
    if (slash == NULL || strcmp(at, "/") == 0) return;
    if (slash == at)
      slash[1] = '\0';
    else
      *slash = '\0';
  }
}

static int isDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

/* The trust walk of the bundle the program lies in. */
static void examineBundle(void) {
  char self[4096], contents[4096], path[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  walkUp(self);
  snprintf(contents, sizeof contents, "%s", self);
  for (int up = 0; up < 2; ++up) *strrchr(contents, '/') = '\0';
  snprintf(path, sizeof path, "%s/Helpers", contents);
  walkUp(path);
  snprintf(path, sizeof path, "%s/Helpers/pellorn-native-host", contents);
  walkUp(path);
  access(path, X_OK);
  snprintf(path, sizeof path, "%s/Info.plist", contents);
  walkUp(path);
  readWhole(path);
}

/* The folders file's lines "<kind> ~/<folder>": each folder and those above
 * it judged once, its row looked at as the table's are. */
static int foldersFileRows(void) {
  char path[4096];
  place(foldersFile, path, sizeof path);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  static char text[1 << 20];
  ssize_t size = read(fd, text, sizeof text - 1);
  close(fd);
  if (size <= 0) return 0;
  text[size] = '\0';
  int rows = 0;
  for (char* at = text; *at;) {
    char* end = strchr(at, '\n');
    if (end != NULL) *end = '\0';
    char* folder = strstr(at, " ~/");
    if (folder != NULL) {
      char dir[4096], parent[4096], manifest[4096], out[8192];
      snprintf(dir, sizeof dir, "%s/%s", home, folder + 3);
      walkUp(dir);
      snprintf(parent, sizeof parent, "%s", dir);
      *strrchr(parent, '/') = '\0';
      int installed = isDirectory(parent);
      snprintf(manifest, sizeof manifest, "%s/%s", dir, file);
      snprintf(out, sizeof out, "folder \"%s\": %s", dir,
               !installed                ? "notInstalled"
               : readWhole(manifest) > 0 ? "connected"
                                         : "off");
      line(out);
      ++rows;
    }
    if (end == NULL) break;
    at = end + 1;
  }
  return rows;
}

static int status(void) {
  char text[8192], path[4096];
  examineBundle();
  snprintf(text, sizeof text, "host: %s/host (present)", home);
  line(text);
  int fd = -1;
  for (int i = 0; i < 2 && fd < 0; ++i) {
    place(vaultPlaces[i], path, sizeof path);
    fd = open(path, O_RDONLY | O_CLOEXEC);
  }
  char probe[8];
  if (fd >= 0 && read(fd, probe, sizeof probe) >= 0)
    snprintf(text, sizeof text, "vault: %s", path);
  else
    snprintf(text, sizeof text, "vault: not found");
  if (fd >= 0) close(fd);
  line(text);
  int further = 0, sign = 0, more = 0, shared = 0;
  for (int row = 0; row < kRows; ++row) {
    int installed = 0;
    for (; sign < kDataDirs && rowDataDirs[sign] != NULL; ++sign) {
      place(rowDataDirs[sign], path, sizeof path);
      if (!installed && isDirectory(path)) installed = 1;
    }
    ++sign;
    const int firstMore = more;
    while (rowMoreManifestDirs[more] != NULL) ++more;
    ++more;
    if (!installed) continue;
    if (row >= 5) ++further;
    char dir[4096];
    place(rowManifestDirs[row], dir, sizeof dir);
    snprintf(path, sizeof path, "%s/%s", dir, file);
    int connected = readWhole(path) > 0;
    if (connected) walkUp(dir);
    /* A browser that reads another's manifest too is connected only where
     * both are. */
    for (int i = firstMore; connected && rowMoreManifestDirs[i] != NULL; ++i) {
      place(rowMoreManifestDirs[i], dir, sizeof dir);
      snprintf(path, sizeof path, "%s/%s", dir, file);
      connected = readWhole(path) > 0;
      if (connected) walkUp(dir);
      shared = 1;
    }
    snprintf(text, sizeof text, "row %d: %s", row, connected ? "connected" : "off");
    line(text);
  }
  if (shared) line("shared: the manifest in another browser's folder is read by these too");
  for (int i = 0; i < kPolicyFolders; ++i) isDirectory(policyFolders[i]);
  for (int i = 0; sandboxFolders[i] != NULL; ++i) {
    place(sandboxFolders[i], path, sizeof path);
    isDirectory(path);
  }
  foldersFileRows();
  return further == 0 ? 0 : 1;
}

/* How many of the rows after the first five are installed (none in the
 * benchmark home). */
static int furtherInstalled(void) {
  int found = 0, sign = 0;
  for (int row = 0; row < kRows; ++row) {
    for (; sign < kDataDirs && rowDataDirs[sign] != NULL; ++sign) {
      char path[4096];
      place(rowDataDirs[sign], path, sizeof path);
      if (row >= 5 && isDirectory(path)) ++found;
    }
    ++sign;
  }
  return found;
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
    place(rowManifestDirs[i], dir, sizeof dir);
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
  examineBundle();
  char folders[4096];
  place(foldersFile, folders, sizeof folders);
  readWhole(folders);
  for (int i = 0; i < kRows; ++i) {
    char dir[2048], path[4096];
    place(rowManifestDirs[i], dir, sizeof dir);
    snprintf(path, sizeof path, "%s/%s", dir, file);
    if (readWhole(path) > 0) unlink(path);
  }
  /* The further folders, each once: one that is another row's own
   * (Brave's on a Mac is Google Chrome's) was read above. */
  for (int i = 0; i < kMoreManifestDirs; ++i) {
    if (rowMoreManifestDirs[i] == NULL) continue;
    int known = 0;
    for (int j = 0; j < kRows && !known; ++j)
      known = strcmp(rowMoreManifestDirs[i], rowManifestDirs[j]) == 0;
    for (int j = 0; j < i && !known; ++j)
      known = rowMoreManifestDirs[j] != NULL &&
              strcmp(rowMoreManifestDirs[i], rowMoreManifestDirs[j]) == 0;
    if (known) continue;
    char dir[2048], path[4096];
    place(rowMoreManifestDirs[i], dir, sizeof dir);
    snprintf(path, sizeof path, "%s/%s", dir, file);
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
