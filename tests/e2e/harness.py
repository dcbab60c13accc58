"""What the end-to-end tests stand on: the stand-in service, the default-browser recorder and the
client as a user runs it. Everything is waited for by polling an event, never by a bare sleep."""

import base64
import errno
import html
import itertools
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIN = os.environ.get("ORVANE_BIN", "")
APP_HOST = os.environ.get("ORVANE_APP_HOST", "orvane.example")
APP_URL = f"https://{APP_HOST}/app"
# Another site: a Service started with address=OTHER_ADDRESS answers for it.
OTHER_HOST = os.environ.get("ORVANE_OTHER_HOST", "other-site.test")
OTHER_ADDRESS = "127.0.0.2"
WORK = os.environ.get("ORVANE_E2E_WORK", tempfile.gettempdir())
# Set when the display is a Wayland compositor rather than an X server.
WAYLAND_SOCKET = os.environ.get("ORVANE_WAYLAND_SOCKET", "")
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/17.0 Safari/605.1.15 ORVANEDesktop/1.0.0")


def wait_until(predicate, timeout=20.0, what="condition", interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run(*args, timeout=10, check=True):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, check=check)


# Every page of the stand-in service reports its load (and later resizes) to /beacon, so tests
# wait on what the page did rather than on time.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>{title}</title></head>
<body><h1>{title}</h1><input id="a"> <input id="b">
<div id="extra">{extra}</div>
<script>
function beacon(event, data) {{
  fetch('/beacon?event=' + event + '&href=' + encodeURIComponent(location.href) +
        '&data=' + encodeURIComponent(data === undefined ? '' : String(data)));
}}
addEventListener('load', () => {{ document.getElementById('a').focus();
  beacon('load', innerWidth + 'x' + innerHeight); }});
addEventListener('resize', () => beacon('resize', innerWidth + 'x' + innerHeight));
</script></body></html>"""


class Service:
    """The stand-in for the hosted service: HTTPS on 127.0.0.1:443, logging every request. With
    tls=False and port=80 it stands for the same host's plain-HTTP side, which a test can watch
    for requests that must never be made. A `delay` (seconds) stands for a distant service: it
    waits that long before each TLS handshake and before each answer."""

    def __init__(self, port=443, tls=True, certificate=None, delay=0.0, address="127.0.0.1"):
        self.address = address
        self.port = port
        self.tls = tls
        # (certificate file, key file) instead of the ones the test authority issued.
        self.certificate = certificate
        self.connections = set()
        self.delay = delay
        self.requests = []
        self.pages = {}  # path -> (content type, body bytes, extra headers, status)
        self.gates = {}  # path -> threading.Event that the second half of its body waits for
        self.guards = {}  # path -> (Authorization that opens it, WWW-Authenticate, refusal body)
        self.waits = {}  # path -> seconds its answer waits, once the handshake is done
        self.dynamics = {}  # path -> function(request entry) -> (body bytes, extra headers)
        self.lock = threading.Lock()
        self.server = None

    def start(self):
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                with service.lock:
                    service.connections.add(self.connection)

            def finish(self):
                with service.lock:
                    service.connections.discard(self.connection)
                super().finish()

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                self.do_GET("POST", self.rfile.read(length).decode(errors="replace"))

            def do_GET(self, method="GET", body=""):
                url = urllib.parse.urlsplit(self.path)
                entry = {"method": method, "path": url.path, "query": url.query,
                         "params": dict(urllib.parse.parse_qsl(url.query)),
                         "user_agent": self.headers.get("User-Agent", ""),
                         "dest": self.headers.get("Sec-Fetch-Dest", ""), "body": body,
                         "cookie": self.headers.get("Cookie", ""),
                         "cache": self.headers.get("Cache-Control", ""),
                         "pragma": self.headers.get("Pragma", ""),
                         "time": time.monotonic()}
                with service.lock:
                    service.requests.append(entry)
                    page = service.pages.get(url.path)
                    gate = service.gates.get(url.path)
                    guard = service.guards.get(url.path)
                    wait = service.waits.get(url.path, 0)
                    dynamic = service.dynamics.get(url.path)
                if service.delay:
                    time.sleep(service.delay)
                if wait:
                    time.sleep(wait)
                if url.path == "/beacon":
                    return self.answer(204, "text/plain", b"")
                if guard and self.headers.get("Authorization") != guard[0]:
                    return self.answer(401, "text/html; charset=utf-8", guard[2],
                                       {"WWW-Authenticate": guard[1]})
                if page and dynamic:
                    body, headers = dynamic(entry)
                    return self.answer(page[3], page[0], body, {**page[2], **headers})
                if page:
                    return self.answer(page[3], page[0], page[1], page[2], gate)
                if url.path == "/favicon.ico":
                    return self.answer(404, "text/plain", b"")
                body = PAGE.format(title=html.escape(url.path), extra="").encode()
                self.answer(200, "text/html; charset=utf-8", body)

            def answer(self, status, content_type, body, headers=None, gate=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                # Nothing is cached unless the page says how long it keeps.
                if not any(name.lower() == "cache-control" for name in (headers or {})):
                    self.send_header("Cache-Control", "no-store")
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.end_headers()
                if gate:
                    self.wfile.write(body[:len(body) // 2])
                    self.wfile.flush()
                    gate.wait(60)
                    body = body[len(body) // 2:]
                self.wfile.write(body)

        class Server(ThreadingHTTPServer):
            allow_reuse_address = True

            def finish_request(self, request, client_address):
                # On the connection's own thread, so that a slow handshake holds up no other.
                if service.tls and service.delay:
                    time.sleep(service.delay)
                    request.do_handshake()
                super().finish_request(request, client_address)

            def handle_error(self, request, client_address):
                # A client that leaves mid-answer (a download cancelled by a navigation, a
                # closed window) is ordinary; anything else is worth seeing.
                if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
                    super().handle_error(request, client_address)

        # The previous test's listener may take a moment to be gone on a busy machine.
        self.server = wait_until(lambda: self._bind(Server, Handler), 10,
                                 f"{self.address}:{self.port} to be free", interval=0.2)
        self.server.daemon_threads = True
        if self.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*(self.certificate or (os.environ["ORVANE_SERVER_CERT"],
                                                           os.environ["ORVANE_SERVER_KEY"])))
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                     do_handshake_on_connect=not self.delay)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def _bind(self, server, handler):
        try:
            return server((self.address, self.port), handler)
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                raise
            return None

    def stop(self):
        for gate in self.gates.values():
            gate.set()
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        # A stopped service answers nothing more, not even on connections kept open.
        with self.lock:
            connections, self.connections = list(self.connections), set()
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def page(self, path, body, content_type="text/html; charset=utf-8", headers=None, status=200):
        with self.lock:
            self.pages[path] = (content_type, body.encode() if isinstance(body, str) else body,
                                headers or {}, status)

    def dynamic(self, path, answer):
        """Makes the page at `path` (registered with page()) answer with what `answer` returns for
        each request: (body, extra headers)."""
        with self.lock:
            self.dynamics[path] = answer

    def sign_in(self, path, realm, user, password, refusal):
        """Makes `path` answer 401 with HTTP Basic sign-in for `realm`, and the page `refusal`,
        to every request that does not carry `user` and `password`."""
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        challenge = 'Basic realm="' + realm.replace("\\", "\\\\").replace('"', '\\"') + '"'
        with self.lock:
            self.guards[path] = (f"Basic {token}", challenge, refusal.encode())

    def redirect(self, path, location):
        self.page(path, "", content_type="text/plain", headers={"Location": location}, status=302)

    def hold(self, path):
        """Makes responses for `path` stop halfway until the returned event is set, so that
        several can be in progress at once."""
        gate = threading.Event()
        with self.lock:
            self.gates[path] = gate
        return gate

    def app_page(self, path, extra_html):
        self.page(path, PAGE.format(title=html.escape(path), extra=extra_html))

    def log(self):
        with self.lock:
            return list(self.requests)

    def page_requests(self):
        return [r for r in self.log() if r["path"] not in ("/beacon", "/favicon.ico")]

    def beacons(self, event=None):
        return [r["params"] for r in self.log()
                if r["path"] == "/beacon" and (event is None or r["params"].get("event") == event)]

    def wait_request(self, path, timeout=20, after=0):
        return wait_until(lambda: next((r for r in self.page_requests()[after:]
                                        if r["path"] == path), None),
                          timeout, f"a request for {path}")

    def wait_load(self, path, timeout=20, after=0):
        """Waits until a page at `path` reports its load; returns the beacon."""
        def loaded():
            for b in self.beacons("load")[after:]:
                if urllib.parse.urlsplit(b.get("href", "")).path == path:
                    return b
            return None
        return wait_until(loaded, timeout, f"the page {path} to load")


class Desktop:
    """A private session bus and user folders, as a logged-in user has, with a recorder as the
    default application for web and mail addresses."""

    def __init__(self, root):
        self.home = os.path.join(root, "home")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        self.cache = os.path.join(self.home, ".cache")
        self.downloads = os.path.join(self.home, "Downloads")
        self.opened_log = os.path.join(root, "opened.log")
        self.opened_env_log = os.path.join(root, "opened-env.log")
        for d in (self.config, self.data, self.cache, self.downloads,
                  os.path.join(self.data, "applications")):
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        recorder = os.path.join(root, "recorder.sh")
        with open(recorder, "w") as f:
            # The engine's settings it was started with, space-separated on one line per address.
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_log}"\n'
                    f'env | grep "^WEBKIT_" | sort | tr "\\n" " " >> "{self.opened_env_log}"\n'
                    f'echo >> "{self.opened_env_log}"\n')
        os.chmod(recorder, 0o755)
        # "lawtool" stands for an installed program's own scheme.
        schemes = ["http", "https", "mailto", "tel", "ftp", "lawtool"]
        with open(os.path.join(self.data, "applications", "orvane-test-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={recorder} %u\nMimeType="
                    + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write(f"x-scheme-handler/{s}=orvane-test-recorder.desktop\n")
        # Services that the bus starts (the accessibility bus among them) inherit its
        # environment: in this user's folders their sockets are not shared with other runs.
        self.bus_address = None
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, text=True, env=self.env())
        self.bus_address = self.bus.stdout.readline().strip()

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "GTK_", "GDK_", "WEBKIT_"))}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                   XDG_CACHE_HOME=self.cache, XDG_DATA_DIRS=f"{self.data}:/usr/local/share:/usr/share",
                   XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"), NO_AT_BRIDGE="1",
                   LANG="C.UTF-8")
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if WAYLAND_SOCKET:
            # The web view's sandbox lets through only the socket named in the runtime folder.
            link = os.path.join(env["XDG_RUNTIME_DIR"], "wayland-0")
            if not os.path.exists(link):
                os.link(WAYLAND_SOCKET, link)
            env.update(WAYLAND_DISPLAY="wayland-0", GDK_BACKEND="wayland")
            env.pop("DISPLAY", None)
        return env

    @staticmethod
    def _lines(path):
        try:
            with open(path) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def opened(self):
        return self._lines(self.opened_log)

    def opened_env(self):
        """For each address opened, the WEBKIT_ settings in the environment of what opened it."""
        return [line.split() for line in self._lines(self.opened_env_log)]

    def close(self):
        self.bus.terminate()
        self.bus.wait(5)
        self.bus.stdout.close()


class Client:
    """The built client, started as a user starts it. With `accessible`, its widgets are visible to
    assistive technology, which is how a test reads the text of a native dialog."""

    started = itertools.count(1)

    def __init__(self, desktop, extra_env=None, accessible=False, args=()):
        self.desktop = desktop
        self.args = list(args)
        self.env = desktop.env()
        if accessible:
            del self.env["NO_AT_BRIDGE"]
        self.env.update(extra_env or {})
        self.proc = None
        self.stderr_path = os.path.join(desktop.home, f"client-{next(Client.started)}.stderr")

    def start(self):
        self.stderr = open(self.stderr_path, "w")
        self.proc = subprocess.Popen([BIN, *self.args], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr)
        return self

    def windows(self, visible=True):
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + \
               ["--pid", str(self.proc.pid), "--name", "."]
        out = run(*args, check=False).stdout.split()
        return [w for w in out if self.geometry(w)[2] > 50]

    def window(self, timeout=20):
        return wait_until(lambda: (self.windows() or [None])[0], timeout, "the client's window")

    @staticmethod
    def geometry(window):
        """(x, y, width, height) of the window's client area in root coordinates."""
        out = run("xwininfo", "-id", str(window), check=False).stdout
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        if len(values) < 4:
            return (0, 0, 0, 0)
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def focus(self, window=None):
        window = window or self.window()
        run("xdotool", "windowactivate", "--sync", str(window), check=False, timeout=10)
        wait_until(lambda: run("xdotool", "getactivewindow", check=False).stdout.strip()
                   == str(window), 10, "the window to have the focus")
        return window

    def key(self, *keys):
        """Keys as a user types them, to whichever window has the focus."""
        run("xdotool", "key", "--delay", "40", *keys)

    def type(self, text):
        run("xdotool", "type", "--delay", "20", text)

    @staticmethod
    def click(x, y):
        # No --sync: it waits for a motion event that never comes when the pointer is already there.
        run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def click_middle(self, window=None):
        """A click in the middle of the window (the main one unless named), given the focus."""
        x, y, width, height = self.geometry(self.focus(window))
        self.click(x + width // 2, y + height // 2)

    def named_windows(self, name):
        """Visible windows of the client whose title is exactly `name`."""
        found = run("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                    ".", check=False).stdout.split()
        return [w for w in found
                if run("xdotool", "getwindowname", w, check=False).stdout.rstrip("\n") == name]

    def accessible_tree(self):
        """The client's widgets as assistive technology reads them: nested dicts with "role",
        "name", "text", "showing" and "children"; None while the client has not yet registered with the
        accessibility bus. The client must have been started with `accessible`."""
        out = subprocess.run([SYSTEM_PYTHON, "-c", ACCESSIBLE_TREE, str(self.proc.pid)],
                             env=self.env, capture_output=True, text=True, timeout=60, check=True)
        return json.loads(out.stdout)

    def activate(self, role, name, timeout=30, act=True, in_dialogs=False):
        """Activates the first widget of `role` named `name` as assistive technology does, which
        works on any display; with act=False only waits for it. With `in_dialogs` only the
        client's dialogs are searched: while a page's dialog is open, its web process answers
        no one. The client must have been started with `accessible`."""
        def done():
            out = subprocess.run([SYSTEM_PYTHON, "-c", ACTIVATE, str(self.proc.pid), role, name,
                                  "act" if act else "find", "dialogs" if in_dialogs else "all"],
                                 env=self.env, capture_output=True, text=True, timeout=60)
            return out.stdout.strip() == "done"
        wait_until(done, timeout, f"the {role} {name!r}", interval=0.5)

    def close(self, window):
        """The window's close button, as the window manager sends it."""
        run("wmctrl", "-i", "-c", str(window))

    def dialog_texts(self, title, timeout=30):
        """The texts of the labels of the client's dialog titled `title` once it shows, and is the
        only one, as assistive technology reads them. The client must have been started with
        `accessible`."""
        wait_until(lambda: self.named_windows(title), timeout, f"the dialog {title!r}")

        def texts():
            out = subprocess.run([SYSTEM_PYTHON, "-c", DIALOG_TEXTS, str(self.proc.pid)],
                                 env=self.env, capture_output=True, text=True, timeout=60)
            return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None
        return wait_until(texts, timeout, f"the texts of the dialog {title!r}", interval=0.5)

    def said(self):
        """What the client has written to standard error so far."""
        self.stderr.flush()
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the client did not exit")

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        if self.proc:
            self.stderr.close()


# The reader runs in Debian's own Python, whose GObject bindings reach AT-SPI.
SYSTEM_PYTHON = "/usr/bin/python3"
# What both readers start with: the bindings, and the accessible application of a process.
ATSPI_PRELUDE = r"""
import json, sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def app_of(pid):
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    return next((a for a in apps if a is not None and a.get_process_id() == pid), None)
"""

ACCESSIBLE_TREE = ATSPI_PRELUDE + r"""
def node(a):
    text = ""
    if "Text" in a.get_interfaces():
        text = Atspi.Text.get_text(a, 0, Atspi.Text.get_character_count(a))
    return {"role": a.get_role_name(), "name": a.get_name() or "", "text": text,
            "showing": a.get_state_set().contains(Atspi.StateType.SHOWING),
            "children": [node(a.get_child_at_index(i)) for i in range(a.get_child_count())]}

app = app_of(int(sys.argv[1]))
print(json.dumps(node(app) if app else None))
"""


# Only the top-level windows and what is inside the one dialog: the page's own tree, which may
# change under the reader, is never walked.
DIALOG_TEXTS = ATSPI_PRELUDE + r"""
pid = int(sys.argv[1])

def labels(a):
    found = []
    if a.get_role_name() == "label" and "Text" in a.get_interfaces():
        text = Atspi.Text.get_text(a, 0, Atspi.Text.get_character_count(a))
        if text:
            found.append(text)
    for i in range(a.get_child_count()):
        child = a.get_child_at_index(i)
        if child is not None:
            found += labels(child)
    return found

app = app_of(pid)
windows = [app.get_child_at_index(i) for i in range(app.get_child_count())] if app else []
# A message box is named after its kind ("Information", "Question"), not its title.
dialogs = [w for w in windows if w is not None and w.get_role_name() in ("dialog", "alert")]
if len(dialogs) != 1:
    sys.exit(1)
print(json.dumps(labels(dialogs[0])))
"""

ACTIVATE = ATSPI_PRELUDE + r"""
pid, role, name, act = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4] == "act"
in_dialogs = len(sys.argv) > 5 and sys.argv[5] == "dialogs"

def find(a):
    if a is None:
        return None
    # Nobody can click a widget that is not on screen: the window's native splash keeps a hidden
    # "Try again", found before the page's own while the page's tree is not there yet. A menu's
    # items are the exception, reached through their menu bar while their menu is closed.
    if (a.get_role_name() == role and (a.get_name() or "") == name and
            (role == "menu item" or a.get_state_set().contains(Atspi.StateType.SHOWING))):
        return a
    for i in range(a.get_child_count()):
        found = find(a.get_child_at_index(i))
        if found:
            return found
    return None

app = app_of(pid)
if in_dialogs and app is not None:
    windows = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    node = next((found for found in (find(w) for w in windows if w is not None
                                     and w.get_role_name() in ("dialog", "alert")) if found), None)
else:
    node = find(app)
if node is not None and node.get_action_iface() is not None:
    if act:
        node.get_action_iface().do_action(0)
    print("done")
"""


def accessible_nodes(tree, role=None):
    """Every node of an accessible tree, depth first, or those of one role."""
    found = [tree] if role is None or tree["role"] == role else []
    for child in tree["children"]:
        found += accessible_nodes(child, role)
    return found


def host_bars(client):
    """The texts of the host bars that show in the client's windows."""
    tree = client.accessible_tree()
    if not tree:
        return None
    return [" ".join(n["text"] for n in accessible_nodes(bar, "label") if n["text"])
            for bar in accessible_nodes(tree, "info bar") if bar["showing"]]


class Screenshot:
    """The whole screen, grabbed from another process (a grab from the client's own loop is
    stale), with its pixels as "rrggbb" texts."""

    def __init__(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=20, check=True).stdout
        # A binary PPM: "P6", width, height, maximum value, one white-space byte, then RGB.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = data[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i:i + 3].hex()

    def find(self, colour, box):
        """The bounding box (x0, y0, x1, y1) of the pixels of `colour` inside `box` (x, y, width,
        height), or None."""
        target = bytes.fromhex(colour)
        x0, x1 = max(box[0], 0), min(box[0] + box[2], self.width)
        xs, ys = [], []
        for row in range(max(box[1], 0), min(box[1] + box[3], self.height)):
            start, end = (row * self.width + x0) * 3, (row * self.width + x1) * 3
            hits = []
            i = self.rgb.find(target, start, end)
            while i != -1:
                if (i - start) % 3 == 0:
                    hits.append(i)
                i = self.rgb.find(target, i + 1, end)
            if hits:
                xs += [x0 + (hits[0] - start) // 3, x0 + (hits[-1] - start) // 3]
                ys.append(row)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def screenshot(path):
    """Taken from another process: a synchronous grab from the client's own loop is stale."""
    run("import", "-window", "root", path, timeout=20)
    return path


def pixel(path, x, y):
    out = run("convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-").stdout
    # e.g. "0,0: (250,250,248)  #FAFAF8  srgb(250,250,248)"
    return out.split("#", 1)[1].split()[0][:6].lower()


class ClientTest(unittest.TestCase):
    """Each test gets its own user (home, bus, folders), a running stand-in service and a
    client that it starts when it wants."""

    service_up = True

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="case-", dir=WORK)
        self.desktop = Desktop(self.root)
        self.service = Service()
        # Also when a subclass's setUp fails after this one, which then gets no tearDown: a
        # service left listening would fail every later test.
        self.addCleanup(self.service.stop)
        if self.service_up:
            self.service.start()
        self.clients = []

    def tearDown(self):
        failed = self._outcome_failed()
        for c in self.clients:
            c.stop()
            # The run's folder goes with the namespace, so a failure shows what the client said.
            if failed and c.proc:
                with open(c.stderr_path, errors="replace") as f:
                    said = f.read()[-4000:]
                print(f"\n--- stderr of client {c.proc.pid} (status {c.proc.returncode}):\n{said}",
                      file=sys.stderr)
        if failed:
            print("--- service log: " + json.dumps([(r["path"], r["query"]) for r in self.service.log()]),
                  file=sys.stderr)
        self.service.stop()
        self.desktop.close()
        if not failed:
            shutil.rmtree(self.root, ignore_errors=True)

    def _outcome_failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        # A failed subtest is reported under its own object, which points back to the test.
        return any(t is self or getattr(t, "test_case", None) is self
                   for t, _ in result.failures + result.errors)

    def client(self, start=True, **kwargs):
        c = Client(self.desktop, **kwargs)
        self.clients.append(c)
        return c.start() if start else c

    def started(self, path="/app", **kwargs):
        """A client whose window shows the service page at `path`; the load counted is this
        client's, also when an earlier client of the same test loaded that page."""
        loads = len(self.service.beacons("load"))
        c = self.client(**kwargs)
        self.service.wait_load(path, after=loads)
        return c


def compositing():
    """Whether a compositing manager runs on the current X display (it owns _NET_WM_CM_S0)."""
    import ctypes
    import ctypes.util
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x11.XCloseDisplay(display)


class ExtraDisplay:
    """A second X display with its own window manager, for a screen other than the usual one.
    While it is open, the X tools of the harness and the clients it starts use it. The window
    manager is openbox unless `metacity`: that one composites and lets GTK draw the window's
    decorations itself, as GNOME's does."""

    def __init__(self, size, metacity=False):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                                        f"{size}x24", "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise AssertionError("the extra display did not start")
        self.previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = f":{number}"
        # Metacity wants a session bus of its own; it ends with the display.
        manager = ["dbus-run-session", "--", "metacity"] if metacity else ["openbox",
                                                                          "--sm-disable"]
        self.manager = subprocess.Popen(manager, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: "window" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                           check=False).stdout, 30, "the window manager")
        if metacity:
            wait_until(compositing, 30, "the compositing manager")

    def close(self):
        for p in (self.manager, self.server):
            p.terminate()
            p.wait(10)
        if self.previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.previous


def state_file(desktop):
    return os.path.join(desktop.config, "com.brevonco.orvane", ".window-state.json")


def read_json(path):
    with open(path) as f:
        return json.load(f)
