# The real program as an assistive technology sees it: on a private X server
# with a private session bus and the accessibility bus, this test reads the
# window through AT-SPI alone (roles, names, the default button, the status
# box and its list, each browser's row and state, the buttons' descriptions)
# and presses "Connect browsers" and "Check again"
# through their AT-SPI actions, watching the states change in the tree.
#
#   accessibility_test.py <program>
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_harness as harness  # noqa: E402

TITLE = "Tessavin Browser Helper"
STATES = ("Connected", "Not connected", "Connected to another copy")


def load_atspi():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        return Atspi
    except (ImportError, ValueError) as missing:
        harness.skip("Python's gi with Atspi is missing (python3-gi, gir1.2-atspi-2.0): " + str(missing))


class Tree:
    """The program's accessible tree, read afresh on every call."""

    def __init__(self, atspi, pid):
        self.atspi = atspi
        self.pid = pid

    def application(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    app.set_cache_mask(self.atspi.Cache.NONE)
                    return app
            except Exception:  # an application going away meanwhile
                continue
        return None

    def nodes(self):
        """Every node as (depth, accessible, role, name), depth first."""
        found = []

        def walk(node, depth):
            try:
                found.append((depth, node, node.get_role_name(), node.get_name()))
                for i in range(node.get_child_count()):
                    child = node.get_child_at_index(i)
                    if child is not None:
                        walk(child, depth + 1)
            except Exception:  # the window rebuilt its content meanwhile
                pass

        app = self.application()
        if app is not None:
            walk(app, 0)
        return found

    def dump(self):
        return "\n".join("  " * depth + role + ": " + repr(name) for depth, _, role, name in self.nodes())

    def find(self, role, name):
        for _, node, node_role, node_name in self.nodes():
            if node_role == role and node_name == name:
                return node
        return None

    def rows(self):
        """Each browser row's name with the state it shows, top to bottom:
        a row holds a label with its own name and a part named by a state."""
        rows = []
        for _, node, role, name in self.nodes():
            if role == "label" or not name or name in STATES:
                continue
            try:
                parts = [node.get_child_at_index(i) for i in range(node.get_child_count())]
                named = [(part.get_role_name(), part.get_name()) for part in parts if part is not None]
            except Exception:
                continue
            states = [part_name for _, part_name in named if part_name in STATES]
            if ("label", name) in named and len(states) == 1:
                rows.append((name, states[0]))
        return rows

    def is_default(self, node):
        return node.get_state_set().contains(self.atspi.StateType.IS_DEFAULT)

    def press(self, node):
        with warnings.catch_warnings():
            # Its successor is not in every release yet.
            warnings.simplefilter("ignore", DeprecationWarning)
            actions = [node.get_action_name(i).lower() for i in range(node.get_n_actions())]
        for wanted in ("press", "click"):
            if wanted in actions:
                return node.do_action(actions.index(wanted))
        raise AssertionError("no press action on " + node.get_name() + ": " + repr(actions))


def inside(program):
    """Runs on the private session bus."""
    atspi = load_atspi()

    def main(folder, children):
        display = harness.start_xvfb(children)
        home = harness.Home(folder)
        home.install("chrome")
        home.install("firefox")
        env = home.environment(DISPLAY=display, QT_QPA_PLATFORM="xcb",
                               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                               DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"])
        helper = children.start("program", [program], env)
        tree = Tree(atspi, helper.pid)

        def window_shows(rows):
            return lambda: tree.rows() == rows and tree.find("frame", TITLE) is not None

        try:
            harness.wait_for(window_shows([("Google Chrome", "Not connected"), ("Firefox", "Not connected")]),
                             "the window with both browsers not connected")
            check = harness.wait_for(lambda: tree.find("push button", "Check again"), "Check again")
            connect = harness.wait_for(lambda: tree.find("push button", "Connect browsers"), "Connect browsers")
            assert tree.is_default(connect), "the connect button is the default button"
            assert not tree.is_default(check), "only the connect button is the default button"
            assert tree.find("push button", "Disconnect") is None, "nothing to disconnect yet"
            for name in ("Tessavin vault", "Not found: open Tessavin and create a vault"):
                assert tree.find("label", name) is not None, name
            for role, name in (("image", TITLE), ("label", TITLE), ("push button", "Check again")):
                assert tree.find(role, name) is not None, role + " " + name
            # The status box and its list by name; each row an item of the
            # list, read as its browser and then its state; each button
            # described by its tool tip.
            assert any(name == "Status" for _, _, _, name in tree.nodes()), "the status box's name"
            assert tree.find("list", "Browsers and notes") is not None, "the list of browsers and notes"
            for name in ("Google Chrome", "Firefox"):
                item = tree.find("list item", name)
                assert item is not None, "the row of " + name
                assert item.get_description() == "Not connected", name + ": " + repr(item.get_description())
            assert check.get_description() == "Looks again for the vault, the browsers and their manifests.", \
                repr(check.get_description())
            assert connect.get_description().startswith("Writes the helper's manifest"), repr(connect.get_description())

            tree.press(connect)
            harness.wait_for(window_shows([("Google Chrome", "Connected"), ("Firefox", "Connected")]),
                             "both browsers connected after Connect browsers")
            reconnect = harness.wait_for(lambda: tree.find("push button", "Reconnect"), "Reconnect")
            assert tree.is_default(reconnect), "Reconnect is the default button"
            assert tree.find("push button", "Disconnect") is not None, "Disconnect offered"
            assert tree.find("label", "Connected. Restart your browsers to finish.") is not None, "the message"

            # Someone else removes Firefox's manifest; Check again sees it.
            os.remove(home.manifest("firefox"))
            tree.press(harness.wait_for(lambda: tree.find("push button", "Check again"), "Check again"))
            harness.wait_for(window_shows([("Google Chrome", "Connected"), ("Firefox", "Not connected")]),
                             "Firefox not connected after Check again")
            harness.wait_for(lambda: tree.find("push button", "Connect browsers"), "Connect browsers again")
        except AssertionError as failure:
            raise AssertionError(str(failure) + "\nthe tree:\n" + tree.dump())

    harness.run(main)


def outside(program):
    """Starts a private session bus and runs this test again on it."""
    harness.need_tools("Xvfb", "dbus-run-session")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher") and not shutil.which("at-spi-bus-launcher"):
        harness.skip("the accessibility bus is not installed (at-spi2-core)")
    load_atspi()
    # The bus and the accessibility services it starts read settings and
    # caches from the home: give them a throwaway one.
    scratch = tempfile.mkdtemp(prefix="tessavin-session-")
    env = dict(os.environ, HOME=scratch, XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_DATA_HOME=os.path.join(scratch, "data"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    session = subprocess.Popen(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                "--inside", program], env=env, start_new_session=True)
    try:
        status = session.wait(timeout=6 * harness.PATIENCE)
    except subprocess.TimeoutExpired:
        status = 1
        print("FAILED: the test did not end", flush=True)
    finally:
        try:
            os.killpg(session.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        session.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        inside(sys.argv[2])
    elif len(sys.argv) == 2:
        outside(sys.argv[1])
    else:
        sys.exit("usage: accessibility_test.py <program>")
