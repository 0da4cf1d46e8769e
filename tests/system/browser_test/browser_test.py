#!/usr/bin/env python3
"""End-to-end check that real browsers, at their default folders, start
pellorn-native-host through the manifests that `--connect` writes, and that
the extension gets the host's replies.

In one fresh temporary home, holding a test vault, for Chromium and Firefox
ESR together (or the ones named with --browser), this script:
  * starts each browser once with nothing of ours, as a user would, so that
    it makes its own folders (no --user-data-dir, no --profile, no link);
  * checks that `--status` shows each as `off`;
  * builds a test extension at run time (Chromium: an MV3 extension whose key
    comes from an RSA key made now, its ID added to the bundle's Info.plist;
    Firefox: an unsigned add-on with the product's add-on ID) and runs
    `--connect`, which must write where the browsers read;
  * starts each browser again, headless and in its own process group, and
    waits for the extension to post what it got to a small HTTP server on
    127.0.0.1: hello, the vault's chunks, its size and SHA-256;
  * checks the refusals: an extension the manifest does not list, a caller
    the host itself does not allow, and no host at all after `--disconnect`.

Then, in a second home, the folders of browsers that are not installed
here: Firefox ESR with its profile where the Firefox Snap keeps it
(~/snap/firefox/common/.mozilla, and no ~/.mozilla), and Chromium with its
user data in Vivaldi's folder (~/.config/vivaldi) and in Thorium's
(~/.config/thorium). `--status` must find each, `--connect` must write
~/.mozilla/native-messaging-hosts (nothing in ~/snap) and the
NativeMessagingHosts folder inside each Chromium folder, and each
browser's extension must get the whole exchange.

Last, in a third home with CHROME_CONFIG_HOME set for the helper and the
browser alike, Chromium at its default folder, which then lies under that
variable's folder: `--connect` must write there, and the extension must
get the whole exchange.

The helper is a copy of the built bundle, or with --installed the installed
package's own program and bundle (its Info.plist is put back afterwards).

Every wait is bounded. The browser's process group is ended when each run is
done, any host it left is ended, and the temporary folder is removed.

Exit status: 0 passed, 1 failed, 77 skipped (browser or tool not installed;
with TESSAVIN_REQUIRE_BROWSERS=1 that is a failure instead). TESSAVIN_CHROMIUM
and TESSAVIN_FIREFOX name other browser programs to use.
"""

import argparse
import base64
import configparser
import ctypes
import hashlib
import http.server
import json
import math
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
CHUNK = 512 * 1024
VAULT_SIZE = 1_300_000  # three chunks, the last one partial

REPORT_TIMEOUT = 90  # seconds for the extensions of one browser run to report
STOP_TIMEOUT = 15  # seconds for a process group to go away
WHOLE_TIMEOUT = 560  # seconds for everything; CTest's own limit is higher


class Failure(Exception):
    pass


class Skip(Exception):
    pass


try:
    _prctl = ctypes.CDLL(None, use_errno=True).prctl
except (OSError, AttributeError):
    _prctl = None
PR_SET_PDEATHSIG = 1


def die_with_parent():
    """Runs in the browser's child before exec: if this script dies, even by
    SIGKILL, the kernel sends the browser SIGKILL, and its own children go
    with it. (Loaded beforehand: nothing is looked up between fork and exec.)"""
    if _prctl is not None:
        _prctl(PR_SET_PDEATHSIG, int(signal.SIGKILL), 0, 0, 0)


def log(text):
    print(text, flush=True)


def check(condition, what):
    if not condition:
        raise Failure(what)
    log("ok: " + what)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")
    log("ok: " + what)


# ---------------------------------------------------------------------------
# The report server


class Reports:
    """What the extensions posted, keyed by (run, label)."""

    def __init__(self):
        self._lock = threading.Condition()
        self._reports = {}

    def add(self, report):
        with self._lock:
            self._reports[(report.get("run"), report.get("label"))] = report
            self._lock.notify_all()

    def wait(self, run, labels, timeout):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                missing = [l for l in labels if (run, l) not in self._reports]
                if not missing:
                    return {l: self._reports[(run, l)] for l in labels}
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"run {run}: no report from {', '.join(missing)} "
                                  f"within {timeout} s")
                self._lock.wait(min(left, 1.0))


def start_server(reports):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(min(length, 1 << 20))
            try:
                reports.add(json.loads(body))
                self.send_response(204)
            except ValueError:
                self.send_response(400)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

        def do_OPTIONS(self):
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Methods", "POST")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---------------------------------------------------------------------------
# Processes


class BrowserRun:
    """One browser process, in a process group of its own."""

    def __init__(self, argv, env, log_path):
        self.log_path = log_path
        self._log = open(log_path, "wb")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True, preexec_fn=die_with_parent)
        self.pgid = self.proc.pid  # a new session makes it the group leader

    def stop(self):
        for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, STOP_TIMEOUT)):
            try:
                os.killpg(self.pgid, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + grace
            while time.monotonic() < deadline:
                if self.proc.poll() is None:
                    try:
                        self.proc.wait(timeout=0.2)
                    except subprocess.TimeoutExpired:
                        pass
                    continue
                if not group_alive(self.pgid):
                    break
                time.sleep(0.1)
            if not group_alive(self.pgid) and self.proc.poll() is not None:
                break
        try:
            self.proc.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
        self._log.close()
        if group_alive(self.pgid):
            raise Failure(f"browser process group {self.pgid} did not end")

    def log_tail(self, lines=40):
        try:
            with open(self.log_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return ""
        return "\n".join(text.splitlines()[-lines:])


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def processes_running(executable):
    """Ids of the processes whose program file is `executable`."""
    real = os.path.realpath(executable)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
        except OSError:
            continue
        if exe == real:
            found.append(int(entry))
    return found


def end_hosts(host):
    """Waits for the hosts the browser started to end, and ends any that
    remain. Returns how many had to be ended."""
    deadline = time.monotonic() + STOP_TIMEOUT
    while processes_running(host) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = processes_running(host)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return len(left)


# ---------------------------------------------------------------------------
# The product under test


class Setup:
    """The throwaway home, the helper under test and its host.

    The browsers and the helper see only HOME (no XDG variables), so every
    program uses its default folders: Chromium ~/.config/chromium, Firefox
    ESR a profile under ~/.config/mozilla (or ~/.mozilla), the vault in
    ~/.local/share. With --installed the helper is the installed package's
    and its own Info.plist is edited for the run and restored afterwards;
    otherwise a copy of the built bundle is used."""

    def __init__(self, args, tmp):
        self.args = args
        self.tmp = tmp
        self.apps = None
        if args.installed:
            self.bundle = args.bundle
            self.helper = args.helper
        else:
            # The helper registers a host only where nobody else can take its
            # place later: not below a shared folder such as /tmp.
            bundle_name = os.path.basename(os.path.normpath(args.bundle))
            if args.apps_dir:
                os.makedirs(args.apps_dir, exist_ok=True)
            self.apps = tempfile.mkdtemp(prefix="tessavin-apps-", dir=args.apps_dir)
            self.bundle = os.path.join(self.apps, bundle_name)
            shutil.copytree(args.bundle, self.bundle, symlinks=True)
            self.helper = os.path.join(self.bundle, os.path.relpath(args.helper, args.bundle))
        self.info_plist = os.path.join(self.bundle, "Contents", "Info.plist")
        with open(self.info_plist, "rb") as f:
            self.original_info = f.read()
        self.host = os.path.join(self.bundle, "Contents", "Helpers", "pellorn-native-host")
        check(os.access(self.host, os.X_OK), f"the bundle holds an executable host ({self.host})")
        self.variables = {}  # what the helper and the browsers see beyond HOME
        self.vault = os.urandom(VAULT_SIZE)
        self.vault_sha256 = hashlib.sha256(self.vault).hexdigest()
        self.use_home("home")

    def use_home(self, name, **variables):
        """From now on, a fresh home `name` holding the test vault, and these
        environment variables, each a folder relative to the home."""
        self.home = os.path.join(self.tmp, name)
        self.variables = {key: os.path.join(self.home, value) for key, value in variables.items()}
        vault_dir = os.path.join(self.home, ".local", "share", self.args.host_name, "pellorn")
        os.makedirs(vault_dir)
        with open(os.path.join(vault_dir, "vault.pvault"), "wb") as f:
            f.write(self.vault)

    def restore(self):
        """Puts the bundle's Info.plist back as it was, and removes the copy."""
        with open(self.info_plist, "wb") as f:
            f.write(self.original_info)
        if self.apps and not self.args.keep:
            shutil.rmtree(self.apps, ignore_errors=True)

    def env(self, **extra):
        dead_proxy = "http://127.0.0.1:9"
        env = {
            "HOME": self.home,
            "PATH": "/usr/bin:/bin",
            "TMPDIR": self.tmp,
            "XDG_RUNTIME_DIR": os.path.join(self.tmp, "runtime"),
            "LANG": "C.UTF-8",
            # Before a browser has settings of its own, the system proxy is
            # all that keeps it off the network outside the namespace.
            "http_proxy": dead_proxy, "https_proxy": dead_proxy, "all_proxy": dead_proxy,
            "no_proxy": "127.0.0.1",
        }
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        env.update(self.variables)
        env.update(extra)
        return env

    def helper_command(self, word):
        result = subprocess.run([self.helper, word], env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        out = result.stdout.decode("utf-8", "replace")
        log(f"$ {self.helper} {word} -> {result.returncode}\n{out.rstrip()}")
        check_equal(result.returncode, 0, f"{word} exits with status 0")
        return out

    def status_lines(self):
        """--status as a map from the word before ": " to the rest."""
        lines = self.helper_command("--status").splitlines()
        return dict(line.split(": ", 1) for line in lines if ": " in line)

    def manifest_path(self, folder):
        return os.path.join(self.home, folder, self.args.host_name + ".json")

    def read_manifest(self, path):
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
        check_equal(manifest["path"], self.host, f"{path} names the bundle's host")
        return manifest

    def extra_ids(self):
        with open(self.info_plist, "rb") as f:
            return list(plistlib.load(f).get("TSExtraChromiumExtensionIDs", []))

    def set_extra_ids(self, ids):
        with open(self.info_plist, "rb") as f:
            info = plistlib.load(f)
        if ids:
            info["TSExtraChromiumExtensionIDs"] = ids
        else:
            info.pop("TSExtraChromiumExtensionIDs", None)
        with open(self.info_plist, "wb") as f:
            plistlib.dump(info, f)

    def extension_script(self, report_url, run, label):
        config = {"reportUrl": report_url, "run": run, "label": label,
                  "hostName": self.args.host_name}
        with open(os.path.join(HERE, "background.js"), encoding="utf-8") as f:
            body = f.read()
        return f"const CONFIG = {json.dumps(config)};\n{body}"

    # -- what the extensions report

    def check_full_exchange(self, report, who):
        messages = report.get("messages") or []
        if report.get("thrown") or report.get("exception"):
            raise Failure(f"{who}: {report}")
        check(len(messages) >= 1, f"{who}: the host answered")
        check_equal(messages[0], {"type": "hello", "version": self.args.version},
                    f"{who}: hello gives the version")
        chunks = [m for m in messages if m.get("type") == "vaultChunk"]
        expected_chunks = math.ceil(VAULT_SIZE / CHUNK)
        check_equal([c["index"] for c in chunks], list(range(expected_chunks)),
                    f"{who}: the vault comes in {expected_chunks} chunks")
        check_equal(messages[-1], {"type": "vaultEnd", "size": VAULT_SIZE,
                                   "sha256": self.vault_sha256},
                    f"{who}: vaultEnd gives the vault's size and SHA-256")
        check_equal(report.get("received"), {"size": VAULT_SIZE, "sha256": self.vault_sha256},
                    f"{who}: the decoded chunks are the vault's bytes")
        check_equal(len(messages), expected_chunks + 2, f"{who}: nothing else was sent")

    def check_host_refused(self, report, who):
        messages = report.get("messages") or []
        check(len(messages) == 1 and messages[0].get("type") == "error"
              and messages[0].get("code") == "forbidden",
              f"{who}: the host itself refuses the caller ({messages})")

    def check_browser_error(self, report, text, who):
        error = report.get("disconnectError") or report.get("thrown")
        check_equal(report.get("messages"), [], f"{who}: no message came from a host")
        check(error is not None and text in error,
              f"{who}: the browser reports {text!r} (got {error!r})")


def start_once(setup, argv, env, name, ready):
    """Starts the browser with nothing of ours, as a user would the first
    time, until every path in `ready` exists, and stops it again."""
    log(f"-- first start: {name}")
    browser = BrowserRun(argv, env, os.path.join(setup.tmp, f"{name}-first.log"))
    try:
        deadline = time.monotonic() + REPORT_TIMEOUT
        while not all(os.path.exists(p) for p in ready()):
            if time.monotonic() > deadline:
                log(f"browser output (last lines):\n{browser.log_tail()}")
                raise Failure(f"{name} made none of its folders within {REPORT_TIMEOUT} s")
            time.sleep(0.2)
        time.sleep(2)  # let it finish writing what it starts with
    finally:
        browser.stop()


def run_browser(setup, argv, env, name, reports, run, labels):
    log(f"-- run {run}: {name} with {', '.join(labels)}")
    browser = BrowserRun(argv, env, os.path.join(setup.tmp, f"{name}-{run}.log"))
    try:
        got = reports.wait(run, labels, REPORT_TIMEOUT)
    except Failure:
        log(f"browser output (last lines):\n{browser.log_tail()}")
        raise
    finally:
        try:
            browser.stop()
        finally:
            killed = end_hosts(setup.host)
    check_equal(killed, 0, f"run {run}: every host the browser started has ended")
    for label, report in got.items():
        log(f"   {label}: {json.dumps(report)[:400]}")
    return got


# ---------------------------------------------------------------------------
# Chromium


def browser_override(variable):
    """The browser program named by `variable`, if it is set."""
    path = os.environ.get(variable)
    if not path:
        return None
    if not os.access(path, os.X_OK):
        raise Skip(f"{variable}={path} is not an executable program")
    return path


def chromium_binary():
    path = browser_override("TESSAVIN_CHROMIUM")
    if path:
        return path
    # The real program, not the distribution's wrapper script: the wrapper
    # adds extension and network flags of its own.
    if os.access("/usr/lib/chromium/chromium", os.X_OK):
        return "/usr/lib/chromium/chromium"
    path = shutil.which("chromium")
    if path:
        return path
    raise Skip("chromium is not installed (Debian package chromium)")


def chromium_extension_id(public_der):
    digest = hashlib.sha256(public_der).hexdigest()[:32]
    return "".join(chr(ord("a") + int(c, 16)) for c in digest)


def make_rsa_key(folder):
    openssl = shutil.which("openssl")
    if not openssl:
        raise Skip("openssl is not installed (Debian package openssl)")
    private = os.path.join(folder, "key.pem")
    subprocess.run([openssl, "genpkey", "-algorithm", "RSA", "-pkeyopt",
                    "rsa_keygen_bits:2048", "-out", private],
                   check=True, capture_output=True, timeout=60)
    public = subprocess.run([openssl, "pkey", "-in", private, "-pubout", "-outform", "DER"],
                            check=True, capture_output=True, timeout=60).stdout
    os.remove(private)  # only the public half is needed
    return public


def write_chromium_extension(setup, folder, script, public_der=None):
    os.makedirs(folder, exist_ok=True)
    manifest = {
        "manifest_version": 3,
        "name": "Pellorn bridge test",
        "version": "1.0",
        "background": {"service_worker": "background.js"},
        "permissions": ["nativeMessaging"],
        "host_permissions": ["http://127.0.0.1/*"],
    }
    if public_der is not None:
        manifest["key"] = base64.b64encode(public_der).decode("ascii")
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(folder, "background.js"), "w", encoding="utf-8") as f:
        f.write(script)


CHROMIUM_FLAGS = [
    "--ozone-platform=headless",  # the normal browser, no display, its default folders
    "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--no-default-browser-check",
    "--disable-quic", "--disable-gpu", "--disable-dev-shm-usage",
    "--disable-default-apps",
    "--disable-domain-reliability", "--disable-client-side-phishing-detection",
    "--disable-breakpad", "--no-pings", "--password-store=basic",
    "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=127.0.0.1",
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
]


class Chromium:
    """Chromium with its default folder, ~/.config/chromium: no
    --user-data-dir, no link."""

    id = "chromium"
    row = "chromium"  # its line in --status
    name = "Chromium"

    folder = ".config/chromium"

    def __init__(self, setup, binary, reports, report_url):
        self.setup, self.binary, self.reports, self.report_url = setup, binary, reports, report_url
        self.user_data = os.path.join(setup.home, self.folder)
        self.manifest_path = setup.manifest_path(self.folder + "/NativeMessagingHosts")

    def own_flags(self):
        return []

    def argv(self, extra):
        argv = [self.binary, *CHROMIUM_FLAGS, *self.own_flags(), *extra, "about:blank"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")
        return argv

    def first_start(self):
        version = subprocess.run([self.binary, "--version"], capture_output=True, timeout=60,
                                 env=self.setup.env()).stdout.decode().strip()
        log(f"browser: {version}")
        start_once(self.setup, self.argv([]), self.setup.env(), self.id,
                   lambda: [os.path.join(self.user_data, "Default")])

    def before_connect(self):
        keys = tempfile.mkdtemp(prefix=f"keys-{self.id}-", dir=self.setup.tmp)
        self.public_der = make_rsa_key(keys)
        self.allowed_id = chromium_extension_id(self.public_der)
        log(f"test extension ID: {self.allowed_id}")
        # Beside those of the other Chromiums in this home.
        self.setup.set_extra_ids(self.setup.extra_ids() + [self.allowed_id])

    def check_manifest(self, manifest):
        check(f"chrome-extension://{self.allowed_id}/" in manifest["allowed_origins"],
              "the Chromium manifest allows the test extension")

    def launch(self, run, extensions):
        run = f"{self.id}-{run}"  # reports are told apart by run
        # A fresh profile each time, so that the extensions are installed
        # anew and start at once; the manifests folder stays.
        for name in os.listdir(self.user_data):
            if name != "NativeMessagingHosts":
                path = os.path.join(self.user_data, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) \
                    else os.remove(path)
        folders = []
        for label, key in extensions:
            folder = os.path.join(self.setup.tmp, "extensions", f"{run}-{label}")
            write_chromium_extension(self.setup, folder,
                                     self.setup.extension_script(self.report_url, run, label), key)
            folders.append(folder)
        argv = self.argv([f"--load-extension={','.join(folders)}",
                          "--disable-features=DisableLoadExtensionCommandLineSwitch"])
        return run_browser(self.setup, argv, self.setup.env(), self.id, self.reports, run,
                           [label for label, _ in extensions])

    def connected(self):
        # 1. Our extension gets the whole exchange; one the manifest does not
        #    list is turned away by the browser without starting the host.
        got = self.launch("connected", [("allowed", self.public_der), ("unlisted", None)])
        check_equal(got["allowed"]["id"], self.allowed_id,
                    "the browser gave the test extension its ID")
        self.setup.check_full_exchange(got["allowed"], "Chromium, allowed extension")
        check(got["unlisted"]["id"] != self.allowed_id, "the second extension has another ID")
        self.setup.check_browser_error(got["unlisted"],
                                       "Access to the specified native messaging host is forbidden.",
                                       "Chromium, unlisted extension")

        # 2. The manifest still lists the extension, but the bundle no longer
        #    does: the browser starts the host, and the host refuses the caller.
        self.setup.set_extra_ids([])
        got = self.launch("dropped", [("allowed", self.public_der)])
        self.setup.check_host_refused(got["allowed"], "Chromium, ID dropped from the bundle")
        self.setup.set_extra_ids([self.allowed_id])

    def disconnected(self):
        got = self.launch("disconnected", [("allowed", self.public_der)])
        self.setup.check_browser_error(got["allowed"], "Specified native messaging host not found.",
                                       "Chromium, after --disconnect")


class ChromiumAsVivaldi(Chromium):
    """Chromium with its user data in Vivaldi's folder, ~/.config/vivaldi:
    a Chromium-family browser reads user manifests from the
    NativeMessagingHosts folder inside its own, so this is what Vivaldi
    finds there."""

    id = "vivaldi"
    row = "vivaldi"
    name = "Vivaldi"
    folder = ".config/vivaldi"

    def own_flags(self):
        return [f"--user-data-dir={self.user_data}"]

    def connected(self):
        got = self.launch("connected", [("allowed", self.public_der)])
        self.setup.check_full_exchange(got["allowed"], f"Chromium in {self.name}'s folder")


class ChromiumAsThorium(ChromiumAsVivaldi):
    """Chromium with its user data in Thorium's folder, ~/.config/thorium."""

    id = "thorium"
    row = "thorium"
    name = "Thorium"
    folder = ".config/thorium"


class ChromiumInChromeConfigHome(ChromiumAsVivaldi):
    """Chromium at its default folder while CHROME_CONFIG_HOME names
    ~/chrome-config: Chromium then keeps everything, and reads user
    manifests, in ~/chrome-config/chromium, with no --user-data-dir."""

    id = "chromium"
    row = "chromium"
    name = "Chromium"
    folder = "chrome-config/chromium"

    def own_flags(self):
        return []


# ---------------------------------------------------------------------------
# Firefox


FIREFOX_PREFS = {
    # Let the unsigned add-ons in the profile's extensions folder run.
    "xpinstall.signatures.required": False,
    "extensions.autoDisableScopes": 0,
    "extensions.enabledScopes": 15,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.blocklist.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    # Keep it off the network: everything but 127.0.0.1 goes to a dead proxy,
    # and every service that would call home is off.
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 9,
    "network.proxy.socks": "127.0.0.1",
    "network.proxy.socks_port": 9,
    "network.proxy.socks_remote_dns": True,
    "network.proxy.no_proxies_on": "127.0.0.1",
    "network.proxy.allow_hijacking_localhost": False,
    "network.trr.mode": 5,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.http.speculative-parallel-limit": 0,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "app.update.enabled": False,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.newtabpage.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.discovery.enabled": False,
    "browser.search.update": False,
    "browser.region.update.enabled": False,
    "browser.region.network.url": "",
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.downloads.remote.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.server": "",
    "services.settings.server": "http://127.0.0.1:9/",
    "media.gmp-manager.url": "http://127.0.0.1:9/",
    "geo.provider.network.url": "",
    "extensions.htmlaboutaddons.recommendations.enabled": False,
}


def firefox_binary():
    path = browser_override("TESSAVIN_FIREFOX")
    if path:
        return path
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name, path="/usr/bin:/bin:" + os.environ.get("PATH", ""))
        if path:
            return path
    raise Skip("firefox-esr is not installed (Debian package firefox-esr)")


def write_xpi(path, addon_id, script):
    manifest = {
        "manifest_version": 2,
        "name": "Pellorn bridge test",
        "version": "1.0",
        "browser_specific_settings": {"gecko": {"id": addon_id}},
        "background": {"scripts": ["background.js"]},
        "permissions": ["nativeMessaging", "http://127.0.0.1/*"],
    }
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("manifest.json", json.dumps(manifest, indent=2))
        z.writestr("background.js", script)


FIREFOX_PROFILE_HOMES = (".config/mozilla/firefox", ".mozilla/firefox")


def default_profile(home):
    """The profile Firefox starts with by default: the one its install
    section names in installs.ini, else the profile marked Default=1 in
    profiles.ini, in whichever of its two homes it made them."""
    for relative in FIREFOX_PROFILE_HOMES:
        root = os.path.join(home, relative)
        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        if not ini.read(os.path.join(root, "profiles.ini")):
            continue
        chosen = None
        for section in ini.sections():
            if section.startswith("Install") and ini.has_option(section, "Default"):
                chosen = ini.get(section, "Default")
        if chosen is None:
            for section in ini.sections():
                if section.startswith("Profile") and ini.get(section, "Default", fallback="") == "1":
                    chosen = ini.get(section, "Path")
        if chosen is not None:
            return chosen if os.path.isabs(chosen) else os.path.join(root, chosen)
    return None


class Firefox:
    """Firefox ESR with its default profile, wherever it puts it: no
    --profile, no link. It reads user manifests from
    ~/.mozilla/native-messaging-hosts."""

    id = "firefox"
    row = "firefox"  # its line in --status
    name = "Firefox"

    def __init__(self, setup, binary, reports, report_url):
        self.setup, self.binary, self.reports, self.report_url = setup, binary, reports, report_url
        self.manifest_path = setup.manifest_path(".mozilla/native-messaging-hosts")
        self.intruder_id = "intruder@tessavin.test"

    def env(self):
        return self.setup.env(MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1",
                              MOZ_DISABLE_AUTO_SAFE_MODE="1",
                              # Lets services.settings.server point at the dead address.
                              MOZ_REMOTE_SETTINGS_DEVTOOLS="1")

    def argv(self):
        return [self.binary, "--headless", "--no-remote", "about:blank"]

    def made_profile(self):
        return default_profile(self.setup.home)

    def first_start(self):
        version = subprocess.run([self.binary, "--version"], capture_output=True, timeout=60,
                                 env=self.setup.env()).stdout.decode().strip()
        log(f"browser: {version}")

        def ready():
            profile = self.made_profile()
            return [os.path.join(profile, "times.json")] if profile else ["<no profile yet>"]
        start_once(self.setup, self.argv(), self.env(), self.id, ready)
        self.profile = self.made_profile()
        log(f"default profile: {self.profile}")

    def before_connect(self):
        pass

    def check_manifest(self, manifest):
        check_equal(manifest["allowed_extensions"], [self.setup.args.firefox_id],
                    "the Firefox manifest allows the add-on")

    def launch(self, run, addons):
        run = f"{self.id}-{run}"
        # The default profile emptied each time, so that the add-ons are
        # installed anew; it stays where Firefox made it and stays its default.
        for name in os.listdir(self.profile):
            path = os.path.join(self.profile, name)
            shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) \
                else os.remove(path)
        os.makedirs(os.path.join(self.profile, "extensions"))
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as f:
            for name, value in FIREFOX_PREFS.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        for label, addon_id in addons:
            write_xpi(os.path.join(self.profile, "extensions", addon_id + ".xpi"), addon_id,
                      self.setup.extension_script(self.report_url, run, label))
        return run_browser(self.setup, self.argv(), self.env(), self.id, self.reports, run,
                           [label for label, _ in addons])

    def connected(self):
        allowed_id = self.setup.args.firefox_id
        # 1. Our add-on gets the whole exchange; one the manifest does not
        #    list is turned away by the browser.
        got = self.launch("connected", [("allowed", allowed_id), ("unlisted", self.intruder_id)])
        check_equal(got["allowed"]["id"], allowed_id, "the add-on runs under the product's ID")
        self.setup.check_full_exchange(got["allowed"], "Firefox, our add-on")
        check_equal(got["unlisted"]["id"], self.intruder_id, "the second add-on runs under its own ID")
        self.setup.check_browser_error(got["unlisted"], "No such native application",
                                       "Firefox, unlisted add-on")

        # 2. A manifest edited by hand to let the other add-on in: the browser
        #    starts the host, and the host refuses the caller on its own.
        with open(self.manifest_path, encoding="utf-8") as f:
            edited = json.load(f)
        edited["allowed_extensions"].append(self.intruder_id)
        with open(self.manifest_path, "w", encoding="utf-8") as f:
            json.dump(edited, f)
        got = self.launch("edited", [("unlisted", self.intruder_id)])
        self.setup.check_host_refused(got["unlisted"], "Firefox, add-on the host does not allow")

    def disconnected(self):
        got = self.launch("disconnected", [("allowed", self.setup.args.firefox_id)])
        self.setup.check_browser_error(got["allowed"], "No such native application",
                                       "Firefox, after --disconnect")


class FirefoxAsSnap(Firefox):
    """Firefox ESR with its profile where the Firefox Snap keeps it,
    ~/snap/firefox/common/.mozilla, and nothing in ~/.mozilla: the Snap
    reaches native hosts through the desktop portal, which reads the home's
    own ~/.mozilla/native-messaging-hosts, as this Firefox does."""

    id = "firefox-snap"
    snap_profiles = "snap/firefox/common/.mozilla/firefox"

    def argv(self):
        return [self.binary, "--headless", "--no-remote", "--profile", self.profile, "about:blank"]

    def made_profile(self):
        return self.profile

    def first_start(self):
        self.profile = os.path.join(self.setup.home, self.snap_profiles, "snap.default")
        os.makedirs(self.profile)
        super().first_start()

    def connected(self):
        got = self.launch("connected", [("allowed", self.setup.args.firefox_id)])
        self.setup.check_full_exchange(got["allowed"], "Firefox with its profile in the Snap's folder")


def connect_all(setup, browsers):
    """--connect names every browser, in order, and writes each one's
    manifest where that browser reads it."""
    for b in browsers:
        b.before_connect()
    out = setup.helper_command("--connect")
    check_equal(out.splitlines()[0], "Connected: " + ", ".join(b.name for b in browsers),
                "--connect names the browsers")
    for b in browsers:
        check(f"  {b.manifest_path}" in out.splitlines(), f"--connect wrote {b.manifest_path}")
        b.check_manifest(setup.read_manifest(b.manifest_path))


def test_browsers(setup, browsers):
    """The whole chain in one home, for every browser at once, as a user
    would go through it."""
    for b in browsers:
        b.first_start()
    status = setup.status_lines()
    for b in browsers:
        check_equal(status.get(b.id), "off", f"--status: {b.id} is installed, not connected")

    connect_all(setup, browsers)
    status = setup.status_lines()
    for b in browsers:
        check_equal(status.get(b.id), "connected", f"--status: {b.id} is connected")

    for b in browsers:
        b.connected()

    # After --disconnect each browser finds no host.
    setup.helper_command("--disconnect")
    for b in browsers:
        check(not os.path.exists(b.manifest_path), f"--disconnect removed {b.manifest_path}")
        b.disconnected()


def test_further_folders(setup, browsers):
    """In a home of their own: Firefox found through the Snap's folder alone
    and Chromium in a further browser's folder, each reaching the host
    through what --connect wrote where that browser reads."""
    for b in browsers:
        b.first_start()
    # Started with a folder of our choosing, each browser still makes its
    # default one: only the chosen folders may tell the helper it is there.
    for default in (".mozilla", ".config/mozilla", ".config/chromium"):
        path = os.path.join(setup.home, default)
        if os.path.exists(path):
            log(f"removed {path}, made outside the chosen folder")
            shutil.rmtree(path)
    status = setup.status_lines()
    for b in browsers:
        check_equal(status.get(b.row), "off", f"--status: {b.row} is installed, not connected")
    check_equal(status.get("chromium"), "notInstalled", "--status: chromium is not installed")
    connect_all(setup, browsers)
    inside = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(setup.home, "snap"))
              for name in names if name == setup.args.host_name + ".json"]
    check_equal(inside, [], "nothing was written inside the Snap's folder")
    for b in browsers:
        b.connected()
    setup.helper_command("--disconnect")
    for b in browsers:
        check(not os.path.exists(b.manifest_path), f"--disconnect removed {b.manifest_path}")


def test_chrome_config_home(setup, chromium):
    """Chromium and the helper both follow CHROME_CONFIG_HOME: the browser
    makes its folder under it, and --connect writes the manifest there."""
    chromium.first_start()
    default = os.path.join(setup.home, ".config", "chromium")
    check(not os.path.exists(default), f"Chromium follows CHROME_CONFIG_HOME, not {default}")
    check_equal(setup.status_lines().get("chromium"), "off",
                "--status: chromium is found under CHROME_CONFIG_HOME")
    connect_all(setup, [chromium])
    chromium.connected()
    setup.helper_command("--disconnect")
    check(not os.path.exists(chromium.manifest_path),
          f"--disconnect removed {chromium.manifest_path}")


# ---------------------------------------------------------------------------


def isolate_network():
    """As root, runs the rest of this test in a network namespace of its own
    whose only interface is loopback, so that nothing either browser tries
    can reach another host. Where that cannot be had, the browsers' own
    off-network settings are all there is."""
    if os.environ.get("TESSAVIN_NETNS") == "1" or os.geteuid() != 0:
        return
    unshare = shutil.which("unshare")
    ip = shutil.which("ip") or "/usr/sbin/ip"
    if not unshare or not os.access(ip, os.X_OK):
        return
    probe = subprocess.run([unshare, "--net", ip, "link", "set", "lo", "up"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return
    env = dict(os.environ, TESSAVIN_NETNS="1")
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(unshare, [unshare, "--net", "--", "/bin/sh", "-c",
                        f'"{ip}" link set lo up && exec "$0" "$@"',
                        sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]], env)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--browser", choices=("chromium", "firefox"), action="append",
                        help="a browser to test (repeatable; default: both)")
    parser.add_argument("--bundle", required=True, help="the application bundle")
    parser.add_argument("--helper", required=True, help="the helper program that runs it")
    parser.add_argument("--installed", action="store_true",
                        help="use the bundle in place (an installed package) instead of a copy")
    parser.add_argument("--host-name", required=True)
    parser.add_argument("--firefox-id", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--apps-dir", help="where the copy of the bundle goes: a folder no other "
                        "user may write (default: the temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    args.browser = args.browser or ["chromium", "firefox"]
    isolate_network()

    # A stop asked for from outside, or the overall bound, still runs the
    # clean-up below.
    def interrupted(signum, frame):
        raise Failure(f"stopped by signal {signum}")

    def too_long(signum, frame):
        raise Failure(f"gave up after {WHOLE_TIMEOUT} s")

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGALRM, too_long)
    signal.alarm(WHOLE_TIMEOUT)

    tmp = tempfile.mkdtemp(prefix="tessavin-browsers-")
    reports = Reports()
    server = start_server(reports)
    report_url = f"http://127.0.0.1:{server.server_address[1]}/report"
    status = 1
    setup = None
    try:
        found, missing = [], []
        for name in args.browser:
            kind, find = (Chromium, chromium_binary) if name == "chromium" else (Firefox, firefox_binary)
            try:
                found.append((kind, find()))
            except Skip as why:
                missing.append(str(why))
        if missing and (not found or os.environ.get("TESSAVIN_REQUIRE_BROWSERS") == "1"):
            raise Skip("; ".join(missing))
        for why in missing:
            log(f"left out: {why}")
        setup = Setup(args, tmp)
        browsers = [kind(setup, binary, reports, report_url) for kind, binary in found]
        test_browsers(setup, browsers)
        # In table order: Firefox before the further browsers.
        further = {Firefox: [FirefoxAsSnap], Chromium: [ChromiumAsVivaldi, ChromiumAsThorium]}
        setup.use_home("further-home")
        others = [other(setup, binary, reports, report_url)
                  for kind, binary in sorted(found, key=lambda f: f[0] is Chromium)
                  for other in further[kind]]
        test_further_folders(setup, others)
        for kind, binary in found:
            if kind is Chromium:
                setup.use_home("chrome-config-home", CHROME_CONFIG_HOME="chrome-config")
                in_config = ChromiumInChromeConfigHome(setup, binary, reports, report_url)
                test_chrome_config_home(setup, in_config)
                others.append(in_config)
        log(f"PASSED: {', '.join(b.id for b in browsers + others)} start pellorn-native-host "
            "through the manifests --connect wrote where each reads")
        status = 0
    except Skip as why:
        if os.environ.get("TESSAVIN_REQUIRE_BROWSERS") == "1":
            log(f"FAILED: {why} (and TESSAVIN_REQUIRE_BROWSERS=1)")
        else:
            log(f"SKIPPED: {why}")
            status = SKIP
    except Failure as why:
        log(f"FAILED: {why}")
    except (OSError, subprocess.SubprocessError) as why:
        log(f"FAILED: {type(why).__name__}: {why}")
    finally:
        signal.alarm(0)
        if setup is not None:
            setup.restore()
        server.shutdown()
        server.server_close()
        if args.keep:
            log(f"kept {tmp}")
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
