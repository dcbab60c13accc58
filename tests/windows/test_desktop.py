"""The Windows program under Wine as a firm's desktop meets it: the start-up check through the
user's proxy settings, the title bar in the system's dark mode, the menu bar and the host bar
from the keyboard, the host bar at another scale, and the end of the Windows session.

Run by tests/windows/run.sh, as test_program.py is (its docstring says what the test build of the
program does differently). The proxy settings are the user's own, in the Wine prefix's registry,
in the form Windows keeps them (the DefaultConnectionSettings value under Internet Settings\\
Connections, which is what Wine's WinHTTP reads); each test leaves them as it found them.
"""

import http.server
import json
import re
import socketserver
import struct
import subprocess
import tempfile
import threading
import unittest

import test_program as base
from test_program import BUILD, PATIENCE, STATE_FILE, WINE, probe, press, wait_for, xdotool

INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
CONNECTIONS = INTERNET_SETTINGS + r"\Connections"
PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
APP_HOST = re.search(r"^ORVANE_APP_HOST:STRING=(.*)$",
                     (BUILD / "CMakeCache.txt").read_text(), re.M).group(1)

# The flags of the settings, as Windows' Internet Options writes them.
DIRECT, MANUAL, SCRIPT, DETECT = 1, 2, 4, 8


def reg(*args):
    # Through a file, as the probe's answer: a Wine service started on the way would hold a pipe.
    with tempfile.TemporaryFile(mode="w+") as out:
        done = subprocess.run([WINE, "reg", *args], stdout=out, stderr=subprocess.STDOUT,
                              timeout=PATIENCE)
        out.seek(0)
        return done.returncode, out.read()


def connection_settings(flags, proxy="", bypass="", script=""):
    """The DefaultConnectionSettings value: a version, a counter, the flags, then the proxy, the
    bypass list and the script's address, each as a length and its bytes."""
    blob = struct.pack("<III", 0x46, 1, flags)
    for text in (proxy, bypass, script):
        blob += struct.pack("<I", len(text)) + text.encode("ascii")
    return blob + bytes(32)


class ConnectProxy(socketserver.ThreadingTCPServer):
    """An HTTP proxy that answers every CONNECT with `status` and records what it was asked."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, status):
        self.status = status
        self.requests = []
        super().__init__(("127.0.0.1", 0), ConnectProxy.Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            self.request.settimeout(PATIENCE)
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 65536:
                data = self.request.recv(4096)
                if not data:
                    break
                head += data
            self.server.requests.append(head.split(b"\r\n")[0].decode("latin-1"))
            reason = {200: "Connection established", 407: "Proxy Authentication Required",
                      502: "Bad Gateway"}[self.server.status]
            answer = f"HTTP/1.1 {self.server.status} {reason}\r\n"
            if self.server.status == 407:
                answer += 'Proxy-Authenticate: Basic realm="office"\r\n'
            self.request.sendall((answer + "Content-Length: 0\r\n\r\n").encode())

    @property
    def address(self):
        return f"127.0.0.1:{self.server_address[1]}"


class SocksProxy(socketserver.ThreadingTCPServer):
    """A SOCKS proxy that speaks version 5 without authentication, lets every connection on and
    records the names it was asked for; anything else it was sent, such as version 4, it records
    as "other"."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.requests = []
        super().__init__(("127.0.0.1", 0), SocksProxy.Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    class Handler(socketserver.BaseRequestHandler):
        def read(self, count):
            data = b""
            while len(data) < count:
                more = self.request.recv(count - len(data))
                if not more:
                    raise EOFError
                data += more
            return data

        def handle(self):
            self.request.settimeout(PATIENCE)
            try:
                if self.read(3) != b"\x05\x01\x00":
                    self.server.requests.append("other")
                    return
                self.request.sendall(b"\x05\x00")
                version, command, _, kind, length = self.read(5)
                name = self.read(length).decode("ascii") if kind == 3 else "other"
                port = struct.unpack(">H", self.read(2))[0]
                self.server.requests.append(f"{name}:{port}")
                self.request.sendall(b"\x05\x00\x00\x01" + bytes(6))
            except (EOFError, OSError, ValueError):
                self.server.requests.append("other")

    @property
    def port(self):
        return self.server_address[1]


class ScriptServer(http.server.ThreadingHTTPServer):
    """Serves one proxy configuration script at /proxy.pac."""

    daemon_threads = True

    def __init__(self, script):
        self.script = script.encode()
        self.fetched = 0
        super().__init__(("127.0.0.1", 0), ScriptServer.Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.server.fetched += 1
            self.send_response(200 if self.path == "/proxy.pac" else 404)
            self.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
            self.send_header("Content-Length", str(len(self.server.script)))
            self.end_headers()
            self.wfile.write(self.server.script)

        def log_message(self, *args):
            pass

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/proxy.pac"


class DesktopTest(unittest.TestCase):
    setUp = base.WindowsProgramTest.setUp
    start = base.WindowsProgramTest.start

    def use_proxy_settings(self, blob):
        self.addCleanup(reg, "delete", CONNECTIONS, "/f")
        status, said = reg("add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t",
                           "REG_BINARY", "/d", blob.hex(), "/f")
        self.assertEqual(status, 0, said)

    def proxy(self, status):
        proxy = ConnectProxy(status)
        self.addCleanup(proxy.server_close)
        self.addCleanup(proxy.shutdown)
        return proxy

    def checked(self):
        """The answer of the program's start-up check, once its window is up; then closes it."""
        program = self.start()
        line = program.wait_for_line("reachability check: ")
        program.wait_for_window()
        self.assertEqual(program.close(), 0)
        return line[len("reachability check: "):]

    # --- the start-up check ---------------------------------------------------------------

    def test_manual_proxy_is_asked_for_a_tunnel_to_the_service(self):
        tunnel = f"CONNECT {APP_HOST}:443 HTTP/1.1"
        # A proxy that wants the user to sign in is a way out: the web view asks for the password.
        for status, answer in [(200, "reachable"), (407, "reachable"), (502, "unreachable")]:
            with self.subTest(status=status):
                proxy = self.proxy(status)
                self.use_proxy_settings(connection_settings(
                    DIRECT | MANUAL, proxy.address, "<local>;*.intranet.example"))
                self.assertEqual(self.checked(), answer)
                self.assertEqual(proxy.requests, [tunnel])
                self.doCleanups()

    def test_bypass_list_and_no_settings_go_straight_to_the_service(self):
        # The service's name does not resolve here, so straight to it is unreachable, and the
        # proxy is never asked.
        proxy = self.proxy(200)
        for bypass in [APP_HOST, "*.example", "other.example;" + APP_HOST.upper()]:
            with self.subTest(bypass=bypass):
                self.use_proxy_settings(connection_settings(DIRECT | MANUAL, proxy.address,
                                                            bypass))
                self.assertEqual(self.checked(), "unreachable")
                reg("delete", CONNECTIONS, "/f")
        # Wine's first settings: automatic detection, which finds nothing here.
        self.assertEqual(self.checked(), "unreachable")
        self.assertEqual(proxy.requests, [])

    def test_socks_proxies_as_the_web_view_speaks_to_them(self):
        socks = SocksProxy()
        self.addCleanup(socks.server_close)
        self.addCleanup(socks.shutdown)
        # Version 5 is asked for the service by name.
        self.use_proxy_settings(connection_settings(DIRECT | MANUAL,
                                                    f"socks5://127.0.0.1:{socks.port}"))
        self.assertEqual(self.checked(), "reachable")
        self.assertEqual(socks.requests, [f"{APP_HOST}:443"])
        # A plain "socks" proxy is version 4, which carries an address: a name that does not
        # resolve here never reaches the proxy, as in the web view.
        self.use_proxy_settings(connection_settings(DIRECT | MANUAL,
                                                    f"socks=127.0.0.1:{socks.port}"))
        self.assertEqual(self.checked(), "unreachable")
        self.assertEqual(socks.requests, [f"{APP_HOST}:443"])

    def test_configuration_script_names_the_proxy(self):
        proxy = self.proxy(200)
        script = ScriptServer(
            'function FindProxyForURL(url, host) {\n'
            f'  if (shExpMatch(url, "https://{APP_HOST}*")) return "PROXY {proxy.address}";\n'
            '  return "DIRECT";\n}\n')
        self.addCleanup(script.server_close)
        self.addCleanup(script.shutdown)
        # The script wins over a manual proxy that would refuse.
        refusing = self.proxy(502)
        self.use_proxy_settings(connection_settings(DIRECT | MANUAL | SCRIPT, refusing.address,
                                                    "", script.url))
        self.assertEqual(self.checked(), "reachable")
        self.assertGreaterEqual(script.fetched, 1)
        self.assertEqual(proxy.requests, [f"CONNECT {APP_HOST}:443 HTTP/1.1"])
        self.assertEqual(refusing.requests, [])

    # --- desktop conventions --------------------------------------------------------------

    def lines_of(self, program, prefix):
        return [l[len(prefix):] for l in program.lines() if l.startswith(prefix)]

    def test_title_bar_follows_the_dark_mode(self):
        self.addCleanup(reg, "delete", PERSONALIZE, "/v", "AppsUseLightTheme", "/f")
        reg("add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", "0", "/f")
        program = self.start()
        program.wait_for_window()
        self.assertEqual(self.lines_of(program, "title bar: "), ["dark"])
        # Changed while it runs: Windows tells every window, and the bar follows.
        reg("add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", "1", "/f")
        probe("setting-change", "ImmersiveColorSet")
        wait_for(lambda: self.lines_of(program, "title bar: ") == ["dark", "light"],
                 "the light title bar")
        # Other settings leave it be.
        reg("add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", "0", "/f")
        probe("setting-change", "intl")
        probe("setting-change", "ImmersiveColorSet")
        wait_for(lambda: self.lines_of(program, "title bar: ") == ["dark", "light", "dark"],
                 "the dark title bar again")
        self.assertEqual(program.close(), 0)

    def test_alt_and_a_menus_letter_open_that_menu(self):
        program = self.start()
        program.wait_for_window()
        # Alt+F opens File, whose first item is New Matter; Alt+G opens Go, Home first.
        for keys, command in [("alt+f", "new_matter"), ("alt+g", "go_home"),
                              ("alt+v", "reload")]:
            with self.subTest(keys=keys):
                seen = len(self.lines_of(program, "menu command: "))
                press(keys)
                xdotool("key", "Return")
                wait_for(lambda: self.lines_of(program, "menu command: ")[seen:] == [command],
                         command)
        # What the page's engine, which takes Alt and a letter while it has the focus, is to
        # hand on: Alt+G opens Go as the keys do; a letter of no menu opens none.
        probe("test-request", "menu-key", str(ord("Q")))
        program.wait_for_line("menu key: none")
        seen = len(self.lines_of(program, "menu command: "))
        probe("test-request", "menu-key", str(ord("G")))
        program.wait_for_line("menu key: opens")
        press("Return")
        wait_for(lambda: self.lines_of(program, "menu command: ")[seen:] == ["go_home"],
                 "go_home")
        self.assertEqual(program.close(), 0)

    def test_tab_reaches_the_host_bars_button_and_its_words_follow_the_scale(self):
        program = self.start()
        program.wait_for_window()
        probe("test-request", "show-host-bar")
        bar = wait_for(lambda: (lambda b: b if b and len(b["controls"]) == 2 else None)(
            probe("host-bar")), "the host bar")
        self.assertEqual([c["text"] for c in bar["controls"]],
                         ["sign-in.example", "Back to ORVANE"])
        press("Tab")
        wait_for(lambda: probe("host-bar")["focus"] == "Back to ORVANE", "the button focused")
        # The button works from the keyboard, and Tab leads on, back to the window's page.
        xdotool("key", "space")
        program.wait_for_line("host bar button")
        xdotool("key", "Tab")
        wait_for(lambda: probe("host-bar")["focus"] == "window", "the focus back on the page")

        # Moved to a monitor at 150 %: the words and the bar grow by half.
        fonts = self.lines_of(program, "host bar font: ")
        self.assertEqual(len(fonts), 1)
        probe("test-request", "new-dpi", "144")
        grown = wait_for(lambda: self.lines_of(program, "host bar font: ")[1:], "the new font")
        before, after = int(fonts[0].split()[0]), int(grown[0].split()[0])
        self.assertTrue(fonts[0].endswith("at 96 dpi") and grown[0].endswith("at 144 dpi"))
        self.assertAlmostEqual(after / before, 1.5, delta=0.1)
        heights = [c["height"] for c in probe("host-bar")["controls"]]
        self.assertAlmostEqual(heights[0] / bar["controls"][0]["height"], 1.5, delta=0.1)
        self.assertEqual(program.close(), 0)

    # --- the end of the Windows session ---------------------------------------------------

    def test_session_end_saves_the_window_state_and_waits_for_unsaved_work(self):
        program = self.start()
        program.wait_for_window()
        probe("move", "150", "90")
        self.assertEqual(probe("query-end-session"), {"may_end": True})
        # While the page holds unsaved work, the session does not end without the user's word.
        probe("test-request", "unsaved-work", "1")
        wait_for(lambda: probe("query-end-session") == {"may_end": False}, "the end held")
        probe("test-request", "unsaved-work", "0")
        wait_for(lambda: probe("query-end-session") == {"may_end": True}, "the end let go")

        self.assertFalse(STATE_FILE.exists())
        probe("end-session")
        program.wait_for_line("session ends")
        record = json.loads(STATE_FILE.read_text())["main"]
        self.assertEqual((record["x"], record["y"]), (150, 90))
        # Windows then ends the process without its exit: nothing more is needed.
        program.process.kill()
        program.process.wait(timeout=PATIENCE)


if __name__ == "__main__":
    unittest.main()
