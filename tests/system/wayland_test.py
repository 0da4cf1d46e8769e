# The real program on a Wayland compositor, with no X display in its
# environment: it picks Wayland by itself and opens its window, which the
# compositor's own scene graph lists under the desktop entry's name (with a
# screenshot saved beside the window tests' pictures); and typed Ctrl+W, it closes the window and ends
# with status 0.
#
# The compositor runs headless for the first part. A headless compositor
# has no keyboard, so for the second the same compositor runs on a private
# X server and the keys are typed into it through the server's test
# extension, as a keyboard would.
#
#   wayland_test.py <program>
import ctypes
import glob
import os
import re
import shutil
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_harness as harness  # noqa: E402

TITLE = "Tessavin Browser Helper"
DESKTOP_ID = "tessavin-browser-helper"


def compositor(children, home, name, backend, extra_env=None):
    """Starts weston on `backend` with its debug interface, and waits until
    it takes connections on the socket `name`; returns the environment for
    its own clients."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": home.runtime,
           "HOME": home.path}
    env.update(extra_env or {})
    weston = children.start(name, ["weston", "--backend=" + backend, "--socket=" + name, "--debug",
                                   "--use-pixman", "--no-config", "--idle-time=0", "--width=1024",
                                   "--height=768"], env)
    path = os.path.join(home.runtime, name)

    def answers():
        if weston.poll() is not None:
            raise AssertionError("weston ended:\n" + children.log(weston))
        with socket.socket(socket.AF_UNIX) as knock:
            try:
                knock.connect(path)
                return True
            except OSError:
                return False

    harness.wait_for(answers, "weston on " + backend)
    return dict(env, WAYLAND_DISPLAY=name)


def scene_graph(env):
    """The compositor's scene graph, as text."""
    try:
        result = subprocess.run(["weston-debug", "scene-graph"], env=env,
                                capture_output=True, timeout=30, start_new_session=True)
        return result.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return ""


def window_in(graph, pid):
    """The program's top-level window in the scene graph: its position line
    and opaque line, or None while it is not there."""
    views = graph.split("View ")
    for view in views:
        header = view.split("\n", 1)[0]
        if "role xdg_toplevel" in header and ("PID %d," % pid) in header and ("'%s'" % TITLE) in header:
            return view
    return None


def opaque_width(view):
    match = re.search(r"\[opaque: \((-?\d+), -?\d+\) -> \((-?\d+), -?\d+\)\]", view)
    return int(match.group(2)) - int(match.group(1)) if match else None


def program_env(home, name):
    # No DISPLAY and no QT_QPA_PLATFORM: the program finds the compositor.
    return home.environment(WAYLAND_DISPLAY=name)


def opens_on_a_headless_compositor(folder, children, program):
    home = harness.Home(os.path.join(folder, "headless"))
    home.install("chrome")
    env = compositor(children, home, "tessavin-headless", "headless-backend.so")
    helper = children.start("program-headless", [program], program_env(home, "tessavin-headless"))
    view = harness.wait_for(lambda: window_in(scene_graph(env), helper.pid),
                            "the window in the compositor's scene graph")
    # The shell ties the window to its desktop entry and icon by its app id.
    header = view.split("\n", 1)[0]
    assert ("' of %s," % DESKTOP_ID) in header, "the window's app id is not %s:\n%s" % (DESKTOP_ID, header)
    width = opaque_width(view)
    assert width in (None, 480), "the window is 480 wide, not %s:\n%s" % (width, view)
    assert helper.poll() is None, "the program runs while its window is open"

    folder_for_pictures = os.environ.get("TESSAVIN_SCREENSHOT_DIR")
    if folder_for_pictures and shutil.which("weston-screenshooter"):
        shots = os.path.join(folder, "shots")
        os.makedirs(shots)
        subprocess.run(["weston-screenshooter"], env=env, cwd=shots,
                       capture_output=True, timeout=60, start_new_session=True)
        taken = glob.glob(os.path.join(shots, "*.png"))
        assert taken, "the compositor took no screenshot"
        os.makedirs(folder_for_pictures, exist_ok=True)
        shutil.copy(taken[0], os.path.join(folder_for_pictures, "wayland.png"))


class Keyboard:
    """Types into an X server through its test extension."""

    CONTROL_L = 0xFFE3

    def __init__(self, display):
        try:
            self.x = ctypes.CDLL("libX11.so.6")
            self.test = ctypes.CDLL("libXtst.so.6")
        except OSError as missing:
            harness.skip("the X libraries for typing are missing (libx11-6, libxtst6): " + str(missing))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.test.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.test.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(display.encode())
        assert self.display, "cannot reach the X server " + display

    def point_at(self, x, y):
        self.test.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x.XSync(self.display, 0)

    def control(self, keysym):
        ctrl = self.x.XKeysymToKeycode(self.display, self.CONTROL_L)
        key = self.x.XKeysymToKeycode(self.display, keysym)
        for code, down in ((ctrl, 1), (key, 1), (key, 0), (ctrl, 0)):
            self.test.XTestFakeKeyEvent(self.display, code, down, 0)
        self.x.XSync(self.display, 0)

    def close(self):
        self.x.XCloseDisplay(self.display)


def closes_by_ctrl_w(folder, children, program):
    home = harness.Home(os.path.join(folder, "on-x"))
    home.install("firefox")
    display = harness.start_xvfb(children)
    env = compositor(children, home, "tessavin-on-x", "x11-backend.so", {"DISPLAY": display})
    helper = children.start("program-on-x", [program], program_env(home, "tessavin-on-x"))
    harness.wait_for(lambda: window_in(scene_graph(env), helper.pid), "the window on the compositor")

    keyboard = Keyboard(display)
    try:
        # The compositor's output fills the X screen from its corner; with
        # no window manager the keys go to the window under the pointer,
        # and the compositor gives them to its active window, ours.
        keyboard.point_at(512, 384)
        deadline_status = None
        for _ in range(10):
            keyboard.control(ord("w"))
            try:
                deadline_status = helper.wait(timeout=harness.PATIENCE / 10)
                break
            except subprocess.TimeoutExpired:
                continue
    finally:
        keyboard.close()
    assert deadline_status is not None, "Ctrl+W did not close the window"
    assert deadline_status == 0, "the program ended with status %d" % deadline_status


def main(folder, children):
    program = sys.argv[1]
    opens_on_a_headless_compositor(folder, children, program)
    closes_by_ctrl_w(folder, children, program)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: wayland_test.py <program>")
    harness.need_tools("weston", "weston-debug", "Xvfb")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        harness.skip("the toolkit's Wayland plugin is not installed (qt6-wayland)")
    harness.run(main)
