# Shared by the desktop tests of the real program: a throwaway home, child
# processes that each run in a process group of their own and are killed on
# every way out, bounded waits, and skipping when a tool is missing.
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# CTest reads this exit status as "skipped".
SKIPPED = 77

# Generous for a loaded two-core machine; every wait is bounded by it.
PATIENCE = 90.0


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIPPED)


def need_tools(*names):
    for name in names:
        if shutil.which(name) is None:
            skip(name + " is not installed")


def wait_for(condition, what, patience=PATIENCE, every=0.1):
    """Returns condition()'s first true value; fails after `patience`."""
    deadline = time.monotonic() + patience
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(every)


class Children:
    """Child processes, each the leader of its own process group; close()
    kills every group that is still there."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []

    def start(self, name, args, env, **options):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        child = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT, start_new_session=True, **options)
        child.log_path = log.name
        log.close()
        self.started.append(child)
        return child

    def log(self, child):
        with open(child.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def close(self):
        for child in reversed(self.started):
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            child.wait()


class Home:
    """A throwaway home with an executable host; never the user's."""

    # Each browser's data folder and manifest folder, relative to the home,
    # in the layout the program was built with.
    FOLDERS = {
        "macos": {b: ("Library/Application Support/" + d, "Library/Application Support/" + d + "/NativeMessagingHosts")
                  for b, d in {"chrome": "Google/Chrome", "edge": "Microsoft Edge",
                               "brave": "BraveSoftware/Brave-Browser", "chromium": "Chromium",
                               "firefox": "Mozilla"}.items()},
        "linux": {**{b: (".config/" + d, ".config/" + d + "/NativeMessagingHosts")
                     for b, d in {"chrome": "google-chrome", "edge": "microsoft-edge",
                                  "brave": "BraveSoftware/Brave-Browser", "chromium": "chromium"}.items()},
                  "firefox": (".mozilla", ".mozilla/native-messaging-hosts")},
    }

    def __init__(self, folder):
        self.path = os.path.join(folder, "home")
        self.folders = self.FOLDERS[os.environ.get("TESSAVIN_LAYOUT", "macos")]
        self.host = os.path.join(self.path, "host", "pellorn-native-host")
        os.makedirs(os.path.dirname(self.host))
        with open(self.host, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(self.host, 0o755)
        self.runtime = os.path.join(folder, "runtime")
        os.makedirs(self.runtime, mode=0o700)

    def install(self, browser):
        os.makedirs(os.path.join(self.path, self.folders[browser][0]), exist_ok=True)

    def manifest(self, browser):
        return os.path.join(self.path, self.folders[browser][1], "com.tessavin.pellorn.json")

    def environment(self, **extra):
        env = {"HOME": self.path, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8",
               "TESSAVIN_HELPER_HOST": self.host}
        for passed in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if passed in os.environ:
                env[passed] = os.environ[passed]
        env.update(extra)
        return env


def start_xvfb(children):
    """A private X server; returns its display name."""
    read_end, write_end = os.pipe()
    server = children.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                     "-screen", "0", "1280x1024x24"],
                            {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + PATIENCE
    os.set_blocking(read_end, False)
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or server.poll() is not None:
            os.close(read_end)
            raise AssertionError("Xvfb did not start:\n" + children.log(server))
        try:
            chunk = os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
            continue
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def run(main):
    """Runs main(folder, children) in a throwaway folder; kills every child
    and removes the folder on the way out, whatever happens."""
    folder = tempfile.mkdtemp(prefix="tessavin-desktop-test-")
    children = Children(folder)
    try:
        main(folder, children)
    except AssertionError as failure:
        print("FAILED: " + str(failure), flush=True)
        for child in children.started:
            print("--- " + " ".join(child.args[:1]) + " wrote:\n" + children.log(child), flush=True)
        sys.exit(1)
    finally:
        children.close()
        shutil.rmtree(folder, ignore_errors=True)
    print("PASSED", flush=True)
