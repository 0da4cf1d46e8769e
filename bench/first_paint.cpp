// Starts a program under the X server of $DISPLAY, many times over, and for
// each run reports how long it took from the start of the process until its
// window with the given title was mapped and the program had drawn into it,
// and the program's peak resident memory.
//
//   first-paint --title TITLE [--runs N] [--settle MS] [--timeout MS]
//               -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
//
// With several programs, the runs take turns (first, second, ..., first,
// ...), so that a change in the machine's load falls on all of them alike.
// Prints one line per run: the program's number (from 0), milliseconds to
// first paint, then peak resident memory in KiB (the kernel's own account,
// from wait4).
//
// Drawing is seen through the DAMAGE extension: a damage object is put on
// every top-level window as soon as it is created, so nothing drawn after the
// window is mapped can be missed. After the first paint the program is left
// running for --settle milliseconds (so that work done just after the first
// frame counts towards its memory), then ended with SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "first-paint: %s\n", why.c_str());
  std::exit(2);
}

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) die(std::string("cannot intern ") + name);
  xcb_atom_t a = reply->atom;
  std::free(reply);
  return a;
}

struct X {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  uint8_t damageEvent = 0;
  xcb_atom_t netWmName = 0, utf8 = 0;

  std::string title(xcb_window_t w) {
    for (int pass = 0; pass < 2; ++pass) {
      xcb_atom_t property = pass == 0 ? netWmName : XCB_ATOM_WM_NAME;
      xcb_atom_t type = pass == 0 ? utf8 : XCB_ATOM_STRING;
      auto* reply =
          xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
      if (reply == nullptr) continue;
      int length = xcb_get_property_value_length(reply);
      std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(length > 0 ? length : 0));
      std::free(reply);
      if (!value.empty()) return value;
    }
    return "";
  }
};

struct Run {
  double paintMs = -1;
  long maxRssKiB = -1;
};

Run runOnce(X& x, const std::string& wanted, char** argv, int settleMs, int timeoutMs) {
  std::set<xcb_window_t> created, mapped;
  Run result;
  const double start = nowMs();
  pid_t child = fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[0], argv);
    _exit(127);
  }

  const int fd = xcb_get_file_descriptor(x.c);
  const bool debug = std::getenv("FIRST_PAINT_DEBUG") != nullptr;
  double settleUntil = -1;
  for (;;) {
    double now = nowMs();
    if (settleUntil >= 0 && now >= settleUntil) break;
    if (settleUntil < 0 && now - start > timeoutMs) break;
    xcb_generic_event_t* event = xcb_poll_for_event(x.c);
    if (event == nullptr) {
      if (xcb_connection_has_error(x.c)) die("lost the X connection");
      int status = 0;
      if (settleUntil < 0 && waitpid(child, &status, WNOHANG) == child) {
        std::fprintf(stderr, "first-paint: %s exited before painting its window\n", argv[0]);
        return result;
      }
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 5);
      continue;
    }
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_CREATE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
      if (e->parent == x.root) {
        created.insert(e->window);
        xcb_damage_create(x.c, xcb_generate_id(x.c), e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(x.c);
      }
    } else if (type == XCB_MAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (created.count(e->window)) mapped.insert(e->window);
      if (debug) std::fprintf(stderr, "%8.3f map 0x%x\n", nowMs() - start, e->window);
    } else if (type == XCB_DESTROY_NOTIFY) {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      created.erase(e->window);
      mapped.erase(e->window);
    } else if (type == x.damageEvent + XCB_DAMAGE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
      xcb_damage_subtract(x.c, e->damage, XCB_NONE, XCB_NONE);
      if (debug)
        std::fprintf(stderr, "%8.3f damage 0x%x %ux%u\n", nowMs() - start, e->drawable,
                     e->area.width, e->area.height);
      xcb_flush(x.c);
      if (settleUntil < 0 && mapped.count(e->drawable) && x.title(e->drawable) == wanted) {
        result.paintMs = nowMs() - start;
        settleUntil = nowMs() + settleMs;
      }
    }
    std::free(event);
  }

  kill(child, SIGTERM);
  rusage usage{};
  int status = 0;
  for (int waited = 0;; ++waited) {
    pid_t got = wait4(child, &status, WNOHANG, &usage);
    if (got == child) break;
    if (waited == 400) kill(child, SIGKILL);
    usleep(5000);
  }
  if (result.paintMs >= 0) result.maxRssKiB = usage.ru_maxrss;
  // Let the server report the end of the windows before the next run starts.

  free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
  while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) std::free(event);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  int runs = 20, settleMs = 300, timeoutMs = 20000;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) die("missing value for " + a);
    if (a == "--title")
      title = argv[++i];
    else if (a == "--runs")
      runs = std::atoi(argv[++i]);
    else if (a == "--settle")
      settleMs = std::atoi(argv[++i]);
    else if (a == "--timeout")
      timeoutMs = std::atoi(argv[++i]);
    else
      die("unknown option " + a);
  }
  if (i >= argc || title.empty())
    die("usage: first-paint --title TITLE [--runs N] -- PROGRAM [ARG...] [-- PROGRAM...]");
  // Each program's argument vector, cut at the "--" between them.
  std::vector<char**> programs{argv + i};
  for (int k = i; k < argc; ++k) {
    if (std::strcmp(argv[k], "--") != 0) continue;
    argv[k] = nullptr;
    if (k + 1 >= argc) die("nothing after the last --");
    programs.push_back(argv + k + 1);
  }

  X x;
  x.c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x.c)) die("cannot open the display");
  x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x.c, &xcb_damage_id);
  if (damage == nullptr || !damage->present) die("the X server has no DAMAGE extension");
  x.damageEvent = damage->first_event;
  free(xcb_damage_query_version_reply(
      x.c, xcb_damage_query_version(x.c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
      nullptr));
  x.netWmName = atom(x.c, "_NET_WM_NAME");
  x.utf8 = atom(x.c, "UTF8_STRING");
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x.c);

  int failures = 0;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      Run r = runOnce(x, title, programs[p], settleMs, timeoutMs);
      while (r.paintMs < 0) {
        if (++failures > 2)
          die("the window \"" + title + "\" of " + programs[p][0] + " never appeared");
        r = runOnce(x, title, programs[p], settleMs, timeoutMs);
      }
      std::printf("%zu %.3f %ld\n", p, r.paintMs, r.maxRssKiB);
      std::fflush(stdout);
    }
  }
  xcb_disconnect(x.c);
  return 0;
}
