"""The Windows program under Wine as a firm's desktop meets it: the start-up check through the
user's proxy settings, the title bar in the system's dark mode, the menu bar from the keyboard,
and the end of the Windows session.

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


if __name__ == "__main__":
    unittest.main()
