#!/usr/bin/env python3
"""Cold start and process-tree memory of several programs that load the same page, run
interleaved. Started by bench/startup.sh inside the end-to-end namespace (display, host name,
test authority); it reads its options from there and the service from tests/e2e/harness.py."""

import argparse
import array
import ctypes
import functools
import json
import os
import shlex
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from app_shape import ROUTES, Application
from harness import APP_HOST, APP_URL, Service
from slow_dns import A, SlowNameServer

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
NOCOMP = "env WEBKIT_DISABLE_COMPOSITING_MODE=1 "
NOSANDBOX = "env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "
BUILT_IN = {
    "orvane": "{bin}",
    "orvane-nocomp": NOCOMP + "{bin}",
    "minibrowser-sandbox": MINIBROWSER + " --enable-sandbox {url}",
    "minibrowser-sandbox-nocomp": NOCOMP + MINIBROWSER + " --enable-sandbox {url}",
    # The engine's own floor here: no sandbox to set up, nothing composited.
    "minibrowser-nosandbox-nocomp": NOSANDBOX + NOCOMP + MINIBROWSER + " {url}",
    # The two peers a firm could use instead: Debian's Chromium in its app window (as root it
    # needs --no-sandbox; no GPU here, so none is asked for; nothing of its own on the network),
    # and GNOME Web's web-app mode, which runs the same engine with its sandbox.
    "chromium-app": "/usr/bin/chromium --app={url} --no-sandbox --disable-gpu --disable-quic --no-first-run "
                    "--disable-background-networking --disable-component-update --disable-sync "
                    "--password-store=basic --user-data-dir={profile}",
    "epiphany-app": "/usr/bin/epiphany --application-mode --profile={home}/.local/share/" + "{ephy_app} {url}",
}
EPHY_APP = "org.gnome.Epiphany.WebApp_orvanebench"
# Which Debian package brings each peer; bench/startup.sh installs the missing ones.
PEER_PACKAGES = {"chromium-app": "chromium", "epiphany-app": "epiphany-browser"}
DEFAULT_VARIANTS = "orvane,minibrowser-sandbox,minibrowser-nosandbox-nocomp"
# (figure, program it is measured against, the most the client may take of it)
TARGETS = [("loaded_ms", "minibrowser-nosandbox-nocomp", 1.00),
           ("loaded_ms", "minibrowser-sandbox", 0.82),
           ("pss", "minibrowser-sandbox", 0.76)]
# On the application, a returning user's start: ready against Chromium's app window and the
# engine's floor, memory against Chromium's; and each navigation against the bare engine's.
APP_TARGETS = [("loaded_ms", "chromium-app", 0.90),
               ("loaded_ms", "minibrowser-nosandbox-nocomp", 1.00),
               ("pss", "chromium-app", 0.70),
               ("distinct", "chromium-app", 0.70),
               ("nav_ms", "minibrowser-sandbox", 1.05)]
# The menu's navigation commands the client is moved by, with the address each one opens; the bare
# engine is given the same addresses in its location bar.
NAVIGATION = [("ctrl+2", "/app/matters"), ("ctrl+3", "/app/vault"), ("ctrl+4", "/app/calendar"),
              ("ctrl+5", "/app/billing"), ("ctrl+6", "/app/assistant"), ("ctrl+1", "/app")]

# Caches that every program of a used desktop shares and finds filled when it starts. Moved into
# each run's new home as real folders: the web process sandbox does not follow a symbolic link
# out of the home, and the engine would silently rebuild its shader cache in every run.
SHARED_USER_CACHES = ["fontconfig", "gstreamer-1.0", "mesa_shader_cache", "mesa_shader_cache_db"]

# What a logged-in desktop already runs before the user opens a program. Without them a GTK
# program activates them itself at its first start, which would be timed as its own start-up.
SESSION_SERVICES = ["org.a11y.Bus", "ca.desrt.dconf", "org.freedesktop.impl.portal.PermissionStore",
                    "org.freedesktop.portal.Documents", "org.freedesktop.impl.portal.desktop.gtk",
                    "org.freedesktop.portal.Desktop"]

WEBKIT_LIBRARY = "libwebkit2gtk-4.1.so"
GL_LIBRARIES = ("_dri.so", "libgallium", "libEGL_mesa", "libGLX_mesa")
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
MIB = 1024 * 1024
ME = os.getpid()


def log(*words):
    print("#", *words, file=sys.stderr, flush=True)


# ---- the first frame ---------------------------------------------------------------------------

class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IGNORE_X_ERRORS = X_ERROR_HANDLER(lambda display, event: 0)


@functools.cache
def xlib():
    """Xlib with the calls the first-frame poller makes, declared once for every run."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       ctypes.POINTER(XWindowAttributes)]
    x.XGetImage.restype = ctypes.c_void_p
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetPixel.restype = ctypes.c_ulong
    x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    # A window that goes between the listing and the question is no error here; Xlib's own
    # handler would end the whole benchmark.
    x.XSetErrorHandler.argtypes = [X_ERROR_HANDLER]
    x.XSetErrorHandler(IGNORE_X_ERRORS)
    return x


class FirstFrame(threading.Thread):
    """When the program's window first shows a frame of its own on the screen: a top-level window
    that was not there before the spawn, viewable and at least 300x200, whose centre is a light,
    even patch (the client's splash background or a page; the engine's empty view is white too).
    Before the program draws, the centre shows the desktop behind it or the window manager's
    frame. Polled every 5 ms over a connection of its own, which costs the machine next to
    nothing."""
    IS_VIEWABLE, Z_PIXMAP, PATCH = 2, 2, 4

    def __init__(self, t0, deadline):
        super().__init__(daemon=True)
        self.t0, self.deadline, self.ms = t0, deadline, None
        self.stop_event = threading.Event()
        x = self.x = xlib()
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display) if self.display else 0
        self.before = set(self.children()) if self.display else set()

    def children(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(kids), ctypes.byref(count)):
            return []
        found = [kids[i] for i in range(count.value)]
        if kids:
            self.x.XFree(kids)
        return found

    def drawn(self, window):
        a = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(a)) or \
                a.map_state != self.IS_VIEWABLE or a.width < 300 or a.height < 200:
            return False
        image = self.x.XGetImage(self.display, self.root, a.x + a.width // 2, a.y + a.height // 2,
                                 self.PATCH, self.PATCH, 0xFFFFFFFF, self.Z_PIXMAP)
        if not image:
            return False
        pixels = {self.x.XGetPixel(image, i, j) for i in range(self.PATCH) for j in range(self.PATCH)}
        self.x.XDestroyImage(image)
        if len(pixels) != 1:
            return False
        pixel = pixels.pop()
        return all((pixel >> shift) & 0xFF >= 0xE0 for shift in (0, 8, 16))

    def run(self):
        if not self.display:
            return
        try:
            while not self.stop_event.is_set() and time.monotonic() < self.deadline:
                now = time.monotonic()
                if any(self.drawn(w) for w in self.children() if w not in self.before):
                    self.ms = (now - self.t0) * 1000
                    return
                self.stop_event.wait(0.005)
        finally:
            self.x.XCloseDisplay(self.display)

    def result(self):
        self.stop_event.set()
        self.join(5)
        return self.ms


# ---- /proc -------------------------------------------------------------------------------------

def read_stat(pid):
    """dict(ppid, start, cpu, comm, state, majflt) of a process, or None once it is gone. CPU and
    major faults include those of its children that it has reaped."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    fields = raw[raw.rindex(")") + 2:].split()
    return {"ppid": int(fields[1]), "start": int(fields[19]), "comm": raw[raw.index("(") + 1:raw.rindex(")")],
            "state": fields[0], "cpu": sum(int(v) for v in fields[11:15]),
            "majflt": int(fields[9]) + int(fields[10])}


def proc_table():
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit() and (stat := read_stat(int(entry))):
            table[int(entry)] = stat
    return table


def descendants(roots, table):
    children = {}
    for pid, stat in table.items():
        children.setdefault(stat["ppid"], []).append(pid)
    found, todo = set(), list(roots)
    while todo:
        pid = todo.pop()
        if pid not in found and pid in table:
            found.add(pid)
            todo.extend(children.get(pid, ()))
    return found


def bus_activated(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return b"DBUS_STARTER_BUS_TYPE=" in f.read()
    except OSError:
        return False


def classify(root, bus, table):
    """(the program's tree, the session's services) as pid -> stat. The sandbox's processes live
    in their own pid namespace but are still children of the program here. A process of the tree
    that daemonises is re-parented to us (we are a subreaper), so our other children belong to
    the program too, except what the session bus started."""
    services = descendants([bus], table) - {bus} if bus else set()
    roots = [root] if root else []
    roots += [p for p, s in table.items() if s["ppid"] == ME and p not in (root, bus)]
    tree = set()
    for r in roots:
        branch = descendants([r], table)
        if r != root and bus_activated(r):
            services |= branch
        else:
            tree |= branch
    tree -= services
    alive = lambda pids: {p: table[p] for p in pids if table[p]["state"] not in "ZX"}
    return alive(tree), alive(services)


def memory_of(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if rest.strip().endswith("kB"):
                    values[key] = int(rest.split()[0]) * 1024
    except OSError:
        return None
    if "Pss" not in values:
        return None
    return {"pss": values["Pss"], "uss": values["Private_Clean"] + values["Private_Dirty"],
            "pss_anon": values.get("Pss_Anon", 0) + values.get("Pss_Shmem", 0),
            "pss_file": values.get("Pss_File", 0)}


def distinct_bytes(pids):
    """The physical pages that the processes map, each counted once: what their PSS would be if
    nothing outside them mapped the same pages, so that a neighbour using the same libraries does
    not move it. Mappings without shared pages are counted from smaps; only the others are
    resolved to page frames through pagemap (root only)."""
    frames, unique = set(), 0
    for pid in pids:
        areas, area = [], None
        try:
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    head = line.split(None, 1)[0]
                    if not head.endswith(":"):
                        low, high = head.split("-")
                        area = [int(low, 16), int(high, 16), 0, 0]
                        areas.append(area)
                    elif head == "Rss:":
                        area[2] = int(line.split()[1]) * 1024
                    elif head in ("Shared_Clean:", "Shared_Dirty:"):
                        area[3] += int(line.split()[1])
            fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
        except OSError:
            continue
        try:
            for low, high, rss, shared in areas:
                if not rss:
                    continue
                if not shared:
                    unique += rss
                    continue
                first, count = low // PAGE, (high - low) // PAGE
                for offset in range(0, count, 65536):
                    n = min(65536, count - offset)
                    entries = array.array("Q")
                    entries.frombytes(os.pread(fd, 8 * n, 8 * (first + offset)))
                    frames.update(e & ((1 << 55) - 1) for e in entries if e >> 63)
        except OSError:
            pass
        finally:
            os.close(fd)
    frames.discard(0)
    return unique + len(frames) * PAGE


def largest_mappings(pid, count=12):
    """The files and kinds of memory that make up most of a process's PSS, in MiB."""
    totals, name = {}, None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                parts = line.split()
                if not parts[0].endswith(":"):
                    name = parts[5] if len(parts) > 5 else "[anonymous]"
                    if name.startswith("/memfd:"):
                        name = "memfd:" + name.split(":", 1)[1]
                elif parts[0] == "Pss:":
                    totals[name] = totals.get(name, 0) + int(parts[1])
    except OSError:
        return []
    return [[n, round(kb / 1024, 1)] for n, kb in sorted(totals.items(), key=lambda kv: -kv[1])[:count]]


def maps_of(pid):
    try:
        with open(f"/proc/{pid}/maps") as f:
            return f.read()
    except OSError:
        return ""


def mapped_files(text):
    files = set()
    for line in text.splitlines():
        parts = line.split(None, 5)
        if len(parts) == 6:
            path = parts[5].strip()
            if path.startswith("/") and not path.endswith("(deleted)") and \
                    not path.startswith(("/dev/", "/proc/", "/memfd:", "/tmp/", "/SYSV")):
                files.add(os.path.realpath(path))
    return files


def neighbours(mine):
    """Other processes on the machine that map the engine: they share its pages and so lower
    the tree's PSS and USS while they run."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in mine and WEBKIT_LIBRARY in maps_of(int(entry)):
            found.append(int(entry))
    return found


def prefetch(paths, buffer=bytearray(1 << 20)):
    """Reads the files through the page cache without mapping them, so that "warm page cache"
    holds at the start of every run: this machine reclaims unmapped page cache between runs."""
    for path in sorted(paths):
        try:
            with open(path, "rb", buffering=0) as f:
                while f.readinto(buffer):
                    pass
        except OSError:
            pass


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# ---- processes we started ----------------------------------------------------------------------

def signal_all(procs, sig):
    """Signals each process by pid, only if it is still the one we saw (same start time)."""
    for pid, stat in procs.items():
        now = read_stat(pid)
        if now and now["start"] == stat["start"] and now["state"] not in "ZX":
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass


def wait_gone(procs, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        reap()
        if not any((s := read_stat(p)) and s["start"] == st["start"] and s["state"] not in "ZX"
                   for p, st in procs.items()):
            return True
        time.sleep(0.05)
    return False


def stop_all(procs, grace):
    if procs:
        signal_all(procs, signal.SIGTERM)
        if not wait_gone(procs, grace):
            signal_all(procs, signal.SIGKILL)
            wait_gone(procs, 3)


POPEN_PIDS = set()


def reap():
    """Collects orphans re-parented to us that have exited; our own Popen children are left to
    their Popen objects."""
    for pid, stat in proc_table().items():
        if stat["ppid"] == ME and stat["state"] == "Z" and pid not in POPEN_PIDS:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


# ---- the benchmark -----------------------------------------------------------------------------

class Bench:
    def __init__(self, args, variants):
        self.args = args
        self.variants = variants
        self.work = os.path.join(os.environ.get("ORVANE_E2E_WORK", "/tmp"), "startup-bench")
        self.files = {name: set() for name in variants}
        self.shots = set()
        delay = (args.latency or 0) / 1000
        self.dns = None
        if args.latency is not None:
            self.dns = SlowNameServer(APP_HOST, delay).start()
            self.check_name_server(delay)
        self.service = Service(delay=delay).start()
        self.application = Application().install(self.service) if args.app else None
        if self.application:
            log("application:", self.application.summary())
        if args.page and not args.app:
            with open(args.page) as f:
                self.service.app_page("/app", f.read())
        self.moved_caches = []
        self.failed_logs = None
        if args.logs:
            os.makedirs(args.logs, exist_ok=True)

    def check_name_server(self, delay):
        """The service's name must come from the slow name server, not from the hosts file."""
        asked = len(self.dns.log())
        t0 = time.monotonic()
        try:
            answers = socket.getaddrinfo(APP_HOST, 443, type=socket.SOCK_STREAM)
        except OSError as e:
            sys.exit(f"{APP_HOST} does not resolve through the slow name server: {e}")
        took = time.monotonic() - t0
        if len(self.dns.log()) == asked or took < delay:
            sys.exit(f"{APP_HOST} resolved without the slow name server ({took * 1000:.0f} ms)")
        log(f"{APP_HOST} resolves to {answers[0][4][0]} in {took * 1000:.0f} ms through the slow name server")

    def lookups(self, since, until):
        """The look-ups of the service's address in the interval: how many, when the first was
        asked, and when each was (for --json), in ms after `since`."""
        if not self.dns:
            return 0, None, []
        times = [t for t, name, qtype in self.dns.log()
                 if since <= t <= until and name == APP_HOST.lower() and qtype == A]
        return len(times), ((times[0] - since) * 1000 if times else None), \
            [round((t - since) * 1000) for t in times]

    def run_dirs(self, name):
        # The same paths in every run, emptied in between: a user's home does not move, and the
        # GStreamer registry is keyed by path. On the application each program keeps a home of
        # its own from run to run (cookies, HTTP cache, storage), as a user's second start of
        # the day finds it; the first, untimed, round fills it.
        root = os.path.join(self.work, "run")
        shutil.rmtree(root, ignore_errors=True)
        dirs = {k: os.path.join(root, k) for k in ("runtime", "tmp")}
        dirs["home"] = os.path.join(self.work, "homes", name) if self.args.app else os.path.join(root, "home")
        for d in dirs.values():
            os.makedirs(d, mode=0o700, exist_ok=True)
        cache = os.path.join(dirs["home"], ".cache")
        os.makedirs(cache, mode=0o700, exist_ok=True)
        self.prepare_peer(self.variants[name], dirs["home"])
        if not self.args.fresh_user_caches:
            for name in SHARED_USER_CACHES:
                kept = os.path.join(self.work, "usercache", name)
                os.makedirs(kept, exist_ok=True)
                os.rename(kept, os.path.join(cache, name))
                self.moved_caches.append((os.path.join(cache, name), kept))
        return dirs

    def prepare_peer(self, command, home):
        """What a peer needs in its home before it starts: Chromium trusts the test authority
        only through the NSS database there; GNOME Web's web-app mode wants the profile an
        installed web app has ("Install Site as Web Application" leaves exactly this)."""
        if "chromium" in command and not os.path.isdir(os.path.join(home, ".pki/nssdb")):
            nssdb = os.path.join(home, ".pki/nssdb")
            os.makedirs(nssdb)
            subprocess.run(["certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password"], check=True,
                           capture_output=True)
            subprocess.run(["certutil", "-A", "-d", f"sql:{nssdb}", "-n", "ORVANE test authority", "-t", "C,,",
                            "-i", os.path.join(os.environ["ORVANE_E2E_WORK"], "ca.crt")], check=True,
                           capture_output=True)
        if "--application-mode" in command:
            profile = os.path.join(home, ".local/share", EPHY_APP)
            portal = os.path.join(home, ".local/share/xdg-desktop-portal/applications")
            if os.path.isdir(profile):
                return
            os.makedirs(profile)
            os.makedirs(portal, exist_ok=True)
            entry = ("[Desktop Entry]\nName=ORVANE bench\n"
                     f"Exec=epiphany --application-mode --profile={profile} {APP_URL}\n"
                     f"Terminal=false\nType=Application\nStartupWMClass={EPHY_APP}\n")
            for path in (os.path.join(profile, EPHY_APP + ".desktop"), os.path.join(portal, EPHY_APP + ".desktop")):
                with open(path, "w") as f:
                    f.write(entry)
            open(os.path.join(profile, ".app"), "w").close()

    def restore_caches(self):
        for inside, kept in self.moved_caches:
            if os.path.isdir(inside):
                os.rename(inside, kept)
        self.moved_caches = []

    @staticmethod
    def environment(dirs):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "GTK_", "GDK_", "WEBKIT_", "WAYLAND_", "SSL_CERT_",
                                    "ORVANE_", "NO_AT_BRIDGE", "PYTHONPATH"))}
        home = dirs["home"]
        env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_CACHE_HOME=f"{home}/.cache",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_STATE_HOME=f"{home}/.local/state",
                   XDG_RUNTIME_DIR=dirs["runtime"], TMPDIR=dirs["tmp"], LANG="C.UTF-8")
        return env

    def start_session(self, env, errors):
        address = f"unix:path={env['XDG_RUNTIME_DIR']}/bus"
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address={address}",
                                "--print-address=1"], env=env, stdout=subprocess.PIPE,
                               stderr=errors, cwd=env["HOME"])
        POPEN_PIDS.add(bus.pid)
        if not bus.stdout.readline():
            raise RuntimeError("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        def call(dest, path, method, *params):
            return subprocess.run(["gdbus", "call", "--session", "--timeout", "10", "--dest", dest,
                                   "--object-path", path, "--method", method, *params], env=env,
                                  capture_output=True, text=True, timeout=15).stdout

        names = call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.ListActivatableNames")
        started = [n for n in SESSION_SERVICES if f"'{n}'" in names]
        for name in started:
            call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.StartServiceByName", name, "0")
        # Real calls, so that each service has finished its own start-up before the clock.
        if "org.a11y.Bus" in started:
            call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
        if "org.freedesktop.portal.Desktop" in started:
            call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                 "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme")
        return bus, started

    def wait_loaded(self, since, proc, deadline, path=None):
        """(time the page was requested, time its load beacon arrived), as the service saw them;
        on the application, its ready beacon. Any screen of the application will do for a start:
        the client reopens on the screen where a run that did not quit cleanly was left."""
        requested = None
        mark = "ready" if self.args.app else "load"
        paths = {path} if path else set(ROUTES) if self.args.app else {"/app"}
        while time.monotonic() < deadline:
            for r in self.service.log()[since:]:
                if r["path"] in paths and requested is None:
                    requested = r["time"]
                if r["path"] == "/beacon" and r["params"].get("event") == mark and \
                        urllib.parse.urlsplit(r["params"].get("href", "")).path in paths:
                    return requested, r["time"]
            if proc.poll() is not None:
                break
            time.sleep(0.01)
        return requested, None

    @staticmethod
    def what_came(result, requests, ready):
        """What the start asked the service for, up to the ready mark: on a warm profile only the
        document, the API and the beacons; any asset there came from the network, not the cache."""
        before = [r for r in requests if r["time"] <= ready and r["path"] != "/beacon"]
        result["start_path"] = next((r["path"] for r in before if r["path"] in ROUTES), None)
        result["requests"] = len(before)
        result["assets_fetched"] = sum(1 for r in before if r["path"].startswith("/assets/"))
        api = [r for r in before if r["path"] == "/api/bootstrap"]
        result["signed_in"] = int(bool(api) and "session=" in api[0]["cookie"])

    def window_of(self, root):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(root)],
                             capture_output=True, text=True, timeout=10).stdout.split()
        best, area = None, 0
        for window in out:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      capture_output=True, text=True, timeout=10).stdout
            kv = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if int(kv.get("WIDTH", 0)) * int(kv.get("HEIGHT", 0)) > area:
                best, area = window, int(kv.get("WIDTH", 0)) * int(kv.get("HEIGHT", 0))
        return best

    def navigate(self, name, proc, bus, result):
        """The ready application moved through its screens: the client by its menu's keys, the
        bare engine by the same addresses typed into its location bar and sent with Enter. Each
        is timed from the key that sends it to the next screen's ready mark."""
        command = self.variants[name]
        by_menu = "{bin}" in command
        if not by_menu and MINIBROWSER not in command:
            return
        window = self.window_of(proc.pid)
        if not window:
            result["nav_error"] = "no window to send keys to"
            return
        subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True, timeout=10)
        times = []
        cpu_before = sum(s["cpu"] for s in classify(proc.pid, bus.pid, proc_table())[0].values())
        for i in range(self.args.navigate):
            key, route = NAVIGATION[i % len(NAVIGATION)]
            if not by_menu:
                subprocess.run(["xdotool", "key", "ctrl+l"], capture_output=True, timeout=10)
                subprocess.run(["xdotool", "type", "--delay", "2", f"https://{APP_HOST}{route}"],
                               capture_output=True, timeout=30)
                key = "Return"
            since = len(self.service.log())
            t0 = time.monotonic()
            subprocess.run(["xdotool", "key", key], capture_output=True, timeout=10)
            _, ready = self.wait_loaded(since, proc, t0 + 15, route)
            if ready is None:
                result["nav_error"] = f"no ready mark after {key} for {route}"
                break
            times.append((ready - t0) * 1000)
            # A user reads the screen before moving on; the next key finds the engine idle.
            time.sleep(0.3)
        if route != "/app" and "nav_error" not in result:
            # Back home, untimed: the client reopens where it was closed, and every start is to
            # be on the same screen.
            since = len(self.service.log())
            if by_menu:
                subprocess.run(["xdotool", "key", "ctrl+1"], capture_output=True, timeout=10)
            else:
                subprocess.run(["xdotool", "key", "ctrl+l"], capture_output=True, timeout=10)
                subprocess.run(["xdotool", "type", "--delay", "2", APP_URL], capture_output=True, timeout=30)
                subprocess.run(["xdotool", "key", "Return"], capture_output=True, timeout=10)
            self.wait_loaded(since, proc, time.monotonic() + 15, "/app")
            # The client writes its place at most once a second; a close sooner loses the move.
            time.sleep(1.5)
        cpu_after = sum(s["cpu"] for s in classify(proc.pid, bus.pid, proc_table())[0].values())
        result["nav_times_ms"] = [round(t) for t in times]
        if times:
            result["nav_ms"] = statistics.median(times)
            result["nav_cpu_ms"] = (cpu_after - cpu_before) * 1000 / CLK_TCK / len(times)

    def window_size(self, root):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(root)],
                             capture_output=True, text=True, timeout=10).stdout.split()
        sizes = []
        for window in out:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      capture_output=True, text=True, timeout=10).stdout
            kv = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            sizes.append((int(kv.get("WIDTH", 0)), int(kv.get("HEIGHT", 0))))
        return "%dx%d" % max(sizes, key=lambda s: s[0] * s[1]) if sizes else None

    def run_one(self, name, round_no, measured):
        a = self.args
        result = {"program": name, "round": round_no, "measured": measured, "ok": False}
        dirs = self.run_dirs(name)
        env = self.environment(dirs)
        argv = [w.replace("{bin}", a.bin).replace("{url}", APP_URL).replace("{profile}", dirs["home"] + "/profile")
                .replace("{home}", dirs["home"]).replace("{ephy_app}", EPHY_APP) for w in shlex.split(self.variants[name])]
        result["argv"] = argv
        errors_path = os.path.join(a.logs or self.work, f"{name}-{'run' if measured else 'warmup'}{round_no + 1}.log")
        errors = open(errors_path, "w")
        bus = proc = None
        tree = {}
        try:
            bus, result["session_services"] = self.start_session(env, errors)
            prefetch(self.files[name] | {shutil.which(argv[0]) or argv[0]})
            since = len(self.service.log())
            t0 = time.monotonic()
            frame = FirstFrame(t0, t0 + a.load_timeout)
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=errors,
                                    stderr=errors, cwd=dirs["home"], start_new_session=True)
            frame.start()
            POPEN_PIDS.add(proc.pid)
            requested, loaded = self.wait_loaded(since, proc, t0 + a.load_timeout)
            table = proc_table()
            tree, _ = classify(proc.pid, bus.pid, table)
            if loaded is None:
                frame.result()
                result["error"] = ("exited with status %s" % proc.returncode if proc.poll() is not None
                                   else f"no load beacon in {a.load_timeout:.0f} s") + \
                                  ("; the page was requested" if requested else "; the page was never requested")
                return result
            result["loaded_ms"] = (loaded - t0) * 1000
            result["lookups"], result["first_lookup_ms"], result["lookup_times_ms"] = \
                self.lookups(t0, loaded)
            result["page_ms"] = (requested - t0) * 1000 if requested else None
            result["cpu_ms"] = sum(s["cpu"] for s in tree.values()) * 1000 / CLK_TCK
            result["majflt"] = sum(s["majflt"] for s in tree.values())
            if self.application:
                self.what_came(result, self.service.log()[since:], loaded)

            time.sleep(max(0.0, loaded + a.settle - time.monotonic()))
            # The page's own first frame may come a moment after its load.
            result["first_frame_ms"] = frame.result()
            table = proc_table()
            tree, _ = classify(proc.pid, bus.pid, table)
            memory = {p: m for p in tree if (m := memory_of(p))}
            for key in ("pss", "uss", "pss_anon", "pss_file"):
                result[key] = sum(m[key] for m in memory.values())
            result["distinct"] = distinct_bytes(list(tree))
            result["sampled_ms"] = (time.monotonic() - t0) * 1000
            result["procs"] = len(tree)
            result["per_process"] = sorted(([tree[p]["comm"], round(m["pss"] / MIB, 1), round(m["uss"] / MIB, 1)]
                                            for p, m in memory.items()), key=lambda row: -row[1])
            if a.detail:
                result["largest_mappings"] = {f"{tree[p]['comm']}[{p}]": largest_mappings(p) for p in tree}
            maps = {p: maps_of(p) for p in tree}
            result["gl"] = sorted({tree[p]["comm"] for p, text in maps.items()
                                   if any(lib in text for lib in GL_LIBRARIES)})
            for text in maps.values():
                self.files[name] |= mapped_files(text)
            result["neighbours"] = len(neighbours(descendants([ME], table)))
            result["window"] = self.window_size(proc.pid)
            if a.navigate and measured and self.application:
                self.navigate(name, proc, bus, result)
            if measured and a.screenshots and name not in self.shots:
                os.makedirs(a.screenshots, exist_ok=True)
                subprocess.run(["import", "-window", "root", os.path.join(a.screenshots, name + ".png")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
                self.shots.add(name)
            result["ok"] = proc.poll() is None
            if not result["ok"]:
                result["error"] = f"exited with status {proc.returncode} after loading"
            return result
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            result["error"] = str(e)
            return result
        finally:
            if a.app and not measured and result.get("loaded_ms"):
                # What the warm-up leaves is the next start's profile: give each program the time a
                # user's session would to write its cookies and cache, and to close as it would.
                time.sleep(3)
            self.teardown(proc, bus, tree, dirs, grace=10 if a.app else 3)
            errors.close()
            if not result["ok"]:
                result["log"] = self.keep_log(errors_path)

    def keep_log(self, path):
        """The work folder goes with the namespace; a failed run's output must outlive it."""
        if self.args.logs:
            return path
        if not self.failed_logs:
            self.failed_logs = tempfile.mkdtemp(prefix="startup-bench-failed.", dir="/tmp")
        return shutil.copy(path, self.failed_logs)

    def teardown(self, proc, bus, tree, dirs, grace=3):
        # Politely first, as closing the window would; then the rest of the tree, then the
        # session; then anything still below us.
        if proc and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        table = proc_table()
        now_tree, services = classify(proc.pid if proc else None, bus.pid if bus else None, table)
        stop_all({**tree, **now_tree}, 2)
        if proc and proc.poll() is None:
            proc.kill()
        if proc:
            proc.wait(5)
        if bus:
            bus.terminate()
            stop_all(services, 2)
            try:
                bus.wait(3)
            except subprocess.TimeoutExpired:
                bus.kill()
                bus.wait(3)
            bus.stdout.close()
        table = proc_table()
        left = {p: table[p] for p in descendants([ME], table) - {ME} if table[p]["state"] not in "ZX"}
        if left:
            log("teardown: killing leftovers", sorted(s["comm"] for s in left.values()))
            stop_all(left, 1)
        reap()
        POPEN_PIDS.clear()
        documents = os.path.join(dirs["runtime"], "doc")
        if os.path.ismount(documents):
            subprocess.run(["fusermount3", "-u", "-z", documents], capture_output=True, timeout=10)
        self.restore_caches()

    def run(self):
        a = self.args
        results = []
        rounds = [(i, False) for i in range(a.warmup)] + [(i, True) for i in range(a.runs)]
        for round_no, measured in rounds:
            for name in self.variants:
                r = self.run_one(name, round_no, measured)
                results.append(r)
                log(f"{'run' if measured else 'warm-up'} {round_no + 1} {name}: " +
                    (f"loaded {r['loaded_ms']:.0f} ms, {r['lookups']} look-ups, PSS {r['pss'] / MIB:.1f} MiB, "
                     f"USS {r['uss'] / MIB:.1f} MiB, distinct {r['distinct'] / MIB:.1f} MiB, "
                     f"{r['procs']} processes" if r["ok"] else f"FAILED: {r.get('error')} ({r.get('log')})"))
        return results


# ---- the report --------------------------------------------------------------------------------

COLUMNS = [("first_frame_ms", "first frame ms", 1, "{:.0f}"), ("loaded_ms", "loaded ms", 1, "{:.0f}"), ("page_ms", "page request ms", 1, "{:.0f}"),
           ("first_lookup_ms", "first look-up ms", 1, "{:.0f}"), ("lookups", "look-ups", 1, "{:.0f}"),
           ("cpu_ms", "CPU to loaded ms", 1, "{:.0f}"), ("pss", "PSS MiB", MIB, "{:.1f}"),
           ("uss", "USS MiB", MIB, "{:.1f}"), ("distinct", "distinct pages MiB", MIB, "{:.1f}"),
           ("pss_anon", "PSS anon+shmem MiB", MIB, "{:.1f}")]
RATIOS = [("first_frame_ms", "first frame"), ("loaded_ms", "loaded"), ("cpu_ms", "CPU to loaded"), ("pss", "PSS"), ("uss", "USS"),
          ("distinct", "distinct pages")]


def values(runs, key):
    return [r[key] for r in runs if r.get(key) is not None]


def cell(runs, key, scale, fmt):
    v = values(runs, key)
    if not v:
        return "–"
    return f"{fmt.format(statistics.median(v) / scale)} ({fmt.format(min(v) / scale)}–{fmt.format(max(v) / scale)})"


def median_ratio(mine, theirs, key):
    """The ratio of the two programs' medians of `key`, or None where either has none."""
    a, b = values(mine, key), values(theirs, key)
    return statistics.median(a) / statistics.median(b) if a and b else None


def targets(ok, app=False):
    """Whether the client meets each target, as the ratio of the medians."""
    rows = []
    labels = dict(RATIOS)
    if app:
        labels.update(loaded_ms="ready", nav_ms="navigation, key to ready")
    for key, against, most in APP_TARGETS if app else TARGETS:
        ratio = median_ratio(ok.get("orvane", []), ok.get(against, []), key)
        if ratio is None:
            continue
        label = labels[key]
        rows.append(f"| {label} against {against} | ≤ {most:.2f} | {ratio:.2f} | "
                    f"{'met' if ratio <= most else 'missed'} |")
    if not rows:
        return []
    return ["", "Targets of the client (orvane), ratio of the medians:", "",
            "| figure | target | ratio | |", "|---|---|---|---|"] + rows


APP_COLUMNS = [("requests", "requests to ready", 1, "{:.0f}"),
               ("assets_fetched", "assets fetched", 1, "{:.0f}"),
               ("signed_in", "session cookie sent", 1, "{:.0f}"), ("nav_ms", "navigation ms", 1, "{:.0f}"),
               ("nav_cpu_ms", "CPU per navigation ms", 1, "{:.0f}")]


def report(results, variants, args, load_start, load_end):
    measured = [r for r in results if r["measured"]]
    ok = {n: [r for r in measured if r["program"] == n and r["ok"]] for n in variants}
    columns = COLUMNS if args.latency is not None else \
        [c for c in COLUMNS if c[0] not in ("first_lookup_ms", "lookups")]
    if args.app:
        # The figure that matters is the ready mark; "loaded" is renamed for it.
        columns = [(k, {"loaded_ms": "ready ms", "cpu_ms": "CPU to ready ms"}.get(k, label), s, f)
                   for k, label, s, f in columns if k != "page_ms"] + \
            [c for c in APP_COLUMNS if c[0] not in ("nav_ms", "nav_cpu_ms") or args.navigate]
    network = ("the service's name in the hosts file, no delay" if args.latency is None else
               f"the name server answers after {args.latency:g} ms, the service waits {args.latency:g} ms "
               "before each TLS handshake and each answer; look-ups are of the service's address, "
               "spawn to loaded")
    what = (f"A returning user's start on the application ({Application().summary()}): each program on a "
            f"profile of its own that the warm-up round loaded the application into (cookies, HTTP cache, "
            f"storage); \"ready\" is the first screen drawn after the API's answer" if args.app else "Cold start")
    out = [f"{what}; memory: {args.runs} measured runs per program after {args.warmup} warm-up "
           f"round(s), interleaved; memory sampled {args.settle:g} s after {'ready' if args.app else 'loaded'}. "
           f"Medians (min–max). CPUs allowed: {len(os.sched_getaffinity(0))}.",
           f"Load average at start {load_start}, at end {load_end}; other processes mapping the engine "
           f"during the runs: up to {max([r.get('neighbours', 0) for r in measured] or [0])}.",
           f"Network: {network}.", "",
           "| program | " + " | ".join(c[1] for c in columns) + " | processes | maps Mesa | window |",
           "|---" * (len(columns) + 4) + "|"]
    for name in variants:
        runs = ok[name]
        last = runs[-1] if runs else {}
        procs = f"{statistics.median(values(runs, 'procs')):g}" if runs else "–"
        out.append(f"| {name} | " + " | ".join(cell(runs, key, scale, fmt) for key, _, scale, fmt in columns) +
                   f" | {procs} "
                   f"| {'+'.join(last.get('gl', [])) or 'none'} | {last.get('window') or '–'} |")
    ratios = RATIOS + ([("nav_ms", "navigation")] if args.navigate else [])
    if args.app:
        ratios = [(k, {"loaded": "ready", "CPU to loaded": "CPU to ready"}.get(label, label)) for k, label in ratios]
    base = ok.get(args.baseline)
    if base:
        out += ["", f"Against {args.baseline}: ratio of the medians, and in brackets the median of the "
                    f"ratios within each round.", "",
                "| program | " + " | ".join(r[1] for r in ratios) + " |", "|---" * (len(ratios) + 1) + "|"]
        for name in variants:
            if name == args.baseline or not ok[name]:
                continue
            cells = []
            for key, _ in ratios:
                ratio = median_ratio(ok[name], base, key)
                if ratio is None:
                    cells.append("–")
                    continue
                pairs = [a[key] / b[key] for a in ok[name] for b in base
                         if a["round"] == b["round"] and a.get(key) and b.get(key)]
                text = f"{ratio:.2f}" + (f" ({statistics.median(pairs):.2f})" if pairs else "")
                cells.append(text)
            out.append(f"| {name} | " + " | ".join(cells) + " |")
    out += targets(ok, args.app)
    failed = [r for r in measured if not r["ok"]]
    if failed:
        out += ["", "Failed runs:"] + [f"- {r['program']} run {r['round'] + 1}: {r.get('error')} ({r.get('log')})"
                                       for r in failed]
    commands = ["", "Commands:"] + [f"- {n}: `{v}`" for n, v in variants.items()]
    return "\n".join(out + commands)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--bin", required=True)
    p.add_argument("--runs", type=int, default=9)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--settle", type=float, default=2.0)
    p.add_argument("--variants", default=DEFAULT_VARIANTS)
    p.add_argument("--extra", action="append", default=[], metavar="NAME=COMMAND")
    p.add_argument("--baseline", default="minibrowser-sandbox")
    p.add_argument("--json")
    p.add_argument("--screenshots")
    p.add_argument("--fresh-user-caches", action="store_true")
    p.add_argument("--load-timeout", type=float, default=30.0)
    p.add_argument("--page", help="HTML put into the body of the page at /app, which still reports its load")
    p.add_argument("--latency", type=float, metavar="MS",
                   help="resolve the service's name through a name server that answers after MS ms, "
                        "and have the service wait MS ms before each TLS handshake and each answer")
    p.add_argument("--detail", action="store_true", help="keep each process's largest mappings in --json")
    p.add_argument("--app", action="store_true",
                   help="serve a single-page application shaped like the real one and time each program's "
                        "second start on a profile of its own to the application's ready mark")
    p.add_argument("--navigate", type=int, default=0, metavar="N",
                   help="with --app: after each measured start, move the client by its menu's navigation "
                        "keys N times and the bare engine by the same addresses, each timed to the next ready mark")
    p.add_argument("--logs", help="keep every run's output here (default: only failed runs', in /tmp)")
    args = p.parse_args()
    if args.app and args.warmup < 1:
        p.error("--app needs at least one warm-up round: it is what loads the application into each profile")
    if args.runs < 1 or args.warmup < 0 or args.settle < 0 or (args.latency or 0) < 0:
        p.error("--runs must be at least 1, --warmup, --settle and --latency not negative")

    variants = {}
    for name in filter(None, args.variants.split(",")):
        if name not in BUILT_IN:
            p.error(f"unknown program {name}; built in: {', '.join(BUILT_IN)}")
        variants[name] = BUILT_IN[name]
    for extra in args.extra:
        name, sep, command = extra.partition("=")
        if not sep or not name or not command.strip() or name in variants:
            p.error(f"--extra wants a new NAME=COMMAND, not {extra!r}")
        variants[name] = command
    if args.baseline not in variants:
        log(f"{args.baseline} is not among the programs: no ratios")

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        sys.exit("cannot become a subreaper: processes that daemonise would be missed")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))

    load_start = load_average()
    bench = Bench(args, variants)
    try:
        results = bench.run()
    finally:
        bench.service.stop()
        if bench.dns:
            bench.dns.stop()
    print(report(results, variants, args, load_start, load_average()))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"app_url": APP_URL, "variants": variants, "results": results}, f, indent=1)
    return 0 if all(r["ok"] for r in results if r["measured"]) else 1


if __name__ == "__main__":
    sys.exit(main())
