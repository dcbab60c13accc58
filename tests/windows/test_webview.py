"""The shipped program's web view half under Wine, run against the stand-in for the WebView2
runtime (tests/windows/standin, whose README is the contract of its script and its log).

Run by tests/windows/run_webview.sh, which gives these tests a network of their own where the
service's host name is this machine, a display, and a default browser that writes down each
address it is given (ORVANE_BROWSER_LOG). Each test copies the very orvane.exe of the build, byte
for byte, into a folder of its own beside the stand-in's WebView2Loader.dll, writes the events
the engine is to fire, runs the program and reads what the stand-in was asked and answered.
"""

import contextlib
import email.utils
import hashlib
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from test_desktop import CONNECTIONS, DIRECT, MANUAL, ConnectProxy, connection_settings, reg
from test_program import press
from wine_world import (BUILD, LOCAL, PATIENCE, PREFIX, ROAMING, STATE_FILE, USER, WINE, probe,
                        wait_for, windows_path, xdotool)

DOWNLOADS = USER / "Downloads"
BROWSER_LOG = pathlib.Path(os.environ["ORVANE_BROWSER_LOG"])
HOST = os.environ["ORVANE_APP_HOST"]
SERVICE = "https://" + HOST + "/app"
SPLASH = "orvane://localhost/index.html"


def unix_path(path):
    """A path the program wrote, C:\\... as Wine maps it."""
    drive, rest = path[0].lower(), path[2:].replace("\\", "/")
    assert drive == "c", path
    return PREFIX / "drive_c" / rest.lstrip("/")


@contextlib.contextmanager
def service(backlog=8, answers=True):
    """The service's port on this machine. With `answers` false, its queue is kept full, so
    that a connection never completes and the program's start-up check waits to its end."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 443))
    listener.listen(0 if not answers else backlog)
    fillers = []
    if not answers:
        for _ in range(2):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", 443))
            fillers.append(filler)
    try:
        yield listener
    finally:
        for s in fillers:
            s.close()
        listener.close()


class Run:
    """One run of the shipped program beside the stand-in, with its script and its log."""

    def __init__(self, folder, events, arguments=(), environment=None):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(BUILD / "orvane.exe", folder / "orvane.exe")
        shutil.copyfile(BUILD / "webview2-standin" / "WebView2Loader.dll",
                        folder / "WebView2Loader.dll")
        self.script = folder / "script.jsonl"
        self.script.write_text("".join(json.dumps(e) + "\n" for e in events))
        self.log_file = folder / "standin.jsonl"
        self.errors = folder / "stderr.txt"
        environment = dict(os.environ, **(environment or {}),
                           WEBVIEW2_STANDIN_SCRIPT=windows_path(self.script),
                           WEBVIEW2_STANDIN_LOG=windows_path(self.log_file))
        with open(self.errors, "w") as errors:
            self.process = subprocess.Popen([WINE, str(folder / "orvane.exe"), *arguments],
                                            stdout=subprocess.DEVNULL, stderr=errors,
                                            env=environment)

    def add(self, events):
        """Events for the stand-in to fire next, added while the program runs."""
        with open(self.script, "a") as script:
            script.write("".join(json.dumps(e) + "\n" for e in events))

    def log(self):
        if not self.log_file.exists():
            return []
        lines = []
        for line in self.log_file.read_text(errors="replace").splitlines():
            with contextlib.suppress(ValueError):
                lines.append(json.loads(line))
        return lines

    def calls(self, name):
        return [l for l in self.log() if l.get("call") == name]

    def events(self, name):
        """The stand-in's own events, not the program's calls about them."""
        return [l for l in self.log() if l.get("event") == name and "call" not in l]

    def wait_for(self, predicate, what):
        return wait_for(lambda: next((l for l in self.log() if predicate(l)), None), what)

    def wait_for_event(self, name, what=None, **fields):
        return self.wait_for(lambda l: l.get("event") == name and "call" not in l and
                             all(l.get(k) == v for k, v in fields.items()),
                             what or name + " " + json.dumps(fields))

    def wait_for_page(self, uri):
        """The page `uri` committed and completed."""
        started = self.wait_for(lambda l: l.get("event") == "navigation-starting" and
                                l.get("uri") == uri and not l.get("cancel"),
                                "a navigation to " + uri)
        return self.wait_for_event("navigation-completed", "the page " + uri,
                                   navigation_id=started["navigation_id"])

    def exit_line(self):
        return wait_for(lambda: next((l for l in self.log() if l.get("exit")), None),
                        "the stand-in's exit line")

    def ended(self):
        return self.process.wait(timeout=PATIENCE)

    def close(self):
        probe("close")
        return self.ended()


def bridge_key(run):
    script = run.calls("add-script-on-document-created")[0]["script"]
    return re.search(r"const KEY = '([0-9a-f]+)'", script).group(1)


class OfficeProxy(ConnectProxy):
    """The firm's proxy, named in the user's settings, on the way of the program's check of the
    service: every CONNECT answered with `status`, which the test may change, and the time of
    each kept."""

    def __init__(self, status):
        self.times = []
        super().__init__(status)

    def verify_request(self, request, client_address):
        self.times.append(time.monotonic())
        return True


class WebViewTest(unittest.TestCase):
    def setUp(self):
        for path in (STATE_FILE, ROAMING / ".place.json", BROWSER_LOG):
            path.unlink(missing_ok=True)
        shutil.rmtree(LOCAL, ignore_errors=True)
        # What a run leaves (its profile, its window state) must not meet the next suite.
        self.addCleanup(shutil.rmtree, LOCAL, ignore_errors=True)
        self.addCleanup(STATE_FILE.unlink, missing_ok=True)
        self.world = pathlib.Path(tempfile.mkdtemp(dir=os.environ.get("TMPDIR")))

    def start(self, events=(), arguments=(), environment=None):
        # A folder of its own for every run, subtests' runs too: a log is never read twice.
        runs = sum(1 for _ in self.world.iterdir())
        run = Run(self.world / f"{self.id().rsplit('.', 1)[-1]}-{runs}", list(events), arguments,
                  environment)
        self.addCleanup(lambda: run.process.poll() is None and run.process.kill())
        return run

    def assert_clean_exit(self, run, closed=False):
        """Every handler taken back when the view closed, and nothing of the engine left.
        `closed`: the window was already asked to close."""
        self.assertEqual(run.ended() if closed else run.close(), 0)
        end = run.exit_line()
        self.assertEqual(end["live"], 0, end["live_by_kind"])
        added = {(l["object"], l["token"]) for l in run.calls("add-handler")}
        removed = {(l["object"], l["token"]) for l in run.calls("remove-handler") if l["found"]}
        self.assertEqual(added, removed)
        # Taken back before the controller closed, while the view still answered for them.
        for closed in run.calls("close"):
            self.assertEqual(closed["handlers_registered"], [], closed)
        self.assertEqual(run.calls("not-implemented"), [])

    # --- start-up -------------------------------------------------------------------------

    def test_start_up_offline_shows_the_offline_page_through_the_resource_handler(self):
        run = self.start()
        completed = run.wait_for_page("orvane://localhost/offline.html")
        self.assertTrue(completed["success"])
        # The splash first, then the offline page, both loaded by the engine itself, never by a
        # script (the home the window started with goes out between them only if the check
        # answers after the splash has loaded).
        navigated = [l["uri"] for l in run.calls("navigate")]
        self.assertEqual((navigated[0], navigated[-1]), (SPLASH, "orvane://localhost/offline.html"))
        self.assertEqual(run.calls("execute-script"), [])
        # Behind the offline page, the splash is in the engine's history, where it only waits:
        # going back there (another of the program's own pages may go to them) is refused.
        run.add([{"event": "navigation-starting", "uri": SPLASH}])
        run.wait_for(lambda l: l.get("event") == "navigation-starting" and l.get("uri") == SPLASH
                     and l.get("cancel"), "the way back to the splash refused")
        environment = run.calls("create-environment")[0]
        self.assertEqual(environment["schemes"],
                         [{"scheme": "orvane", "secure": True, "authority": True}])
        self.assertTrue(environment["user_data_folder"].endswith(
            "\\AppData\\Local\\com.brevonco.orvane"))
        served = [l for l in run.events("web-resource-requested")
                  if l["uri"] == "orvane://localhost/offline.html"][0]
        self.assertEqual(served["response"]["status"], 200)
        self.assertEqual(served["response"]["headers"]["Content-Type"], "text/html")
        self.assertGreater(served["response"]["bytes"], 500)
        # The filter of the newer interface, which covers every kind of request.
        self.assertEqual([(f["api"], f["uri"]) for f in run.calls("resource-filter")],
                         [("AddWebResourceRequestedFilterWithRequestSourceKinds",
                           "orvane://localhost/*")])
        settings = {l["name"]: l["value"] for l in run.calls("settings")}
        self.assertFalse(settings["AreDevToolsEnabled"])
        self.assertIn("ORVANEDesktop/1.0.0", settings["UserAgent"])
        self.assert_clean_exit(run)

    def test_older_runtime_gets_the_older_resource_filter(self):
        run = self.start([{"event": "lacks-interface", "interface": "ICoreWebView2_22"}])
        run.wait_for_page("orvane://localhost/offline.html")
        self.assertEqual([f["api"] for f in run.calls("resource-filter")],
                         ["AddWebResourceRequestedFilter"])
        self.assert_clean_exit(run)

    def test_start_up_on_the_service(self):
        with service():
            run = self.start()
            # The program's start address, loaded by the engine over the splash.
            wait_for(lambda: any(l.get("uri") == SERVICE for l in run.calls("navigate")),
                     "the service's address")
            self.assertFalse(any("offline.html" in json.dumps(l) for l in run.calls("navigate")))
            self.assert_clean_exit(run)

    def test_splash_is_served_while_the_start_up_check_waits(self):
        with service(answers=False):
            run = self.start()
            splash = run.wait_for(lambda l: l.get("event") == "web-resource-requested" and
                                  l.get("uri") == SPLASH, "the splash page")
            self.assertEqual(splash["response"]["status"], 200)
            shown = run.wait_for_page(SPLASH)
            # Once the splash has loaded, the first page goes out without waiting for the check,
            # which cannot reach the service yet.
            page = run.wait_for(lambda l: l.get("call") == "navigate" and l.get("uri") == SERVICE,
                                "the service's page over the splash")
            log = run.log()
            self.assertLess(log.index(shown), log.index(page))
            run.wait_for_page(SERVICE)
            # The check gives up after its four seconds: the page that came stays.
            time.sleep(5)
            self.assertEqual([l["uri"] for l in run.calls("navigate")], [SPLASH, SERVICE])
            self.assertEqual(run.calls("execute-script"), [])
            self.assert_clean_exit(run)

    def test_runtime_missing_keeps_its_message(self):
        run = self.start([{"event": "no-runtime"}])
        box = wait_for(lambda: probe("message-box"), "the message box")
        self.assertIn("needs the Microsoft Edge WebView2 Runtime", box["text"])
        self.assertIn("https://go.microsoft.com/fwlink/p/?LinkId=2124703", box["text"])
        probe("answer-message-box")
        self.assertNotEqual(run.ended(), 0)
        self.assertFalse(STATE_FILE.exists())

    def test_a_missing_loader_asks_for_the_program_again(self):
        folder = self.world / "without-loader"
        folder.mkdir()
        shutil.copyfile(BUILD / "orvane.exe", folder / "orvane.exe")
        with open(folder / "stderr.txt", "w") as errors:
            process = subprocess.Popen([WINE, str(folder / "orvane.exe")],
                                       stdout=subprocess.DEVNULL, stderr=errors)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        box = wait_for(lambda: probe("message-box"), "the message box")
        self.assertIn("a file of its own is missing or damaged", box["text"])
        self.assertIn("WebView2Loader.dll", box["text"])
        self.assertNotIn("needs the Microsoft Edge WebView2 Runtime", box["text"])
        probe("answer-message-box")
        self.assertNotEqual(process.wait(timeout=PATIENCE), 0)
        self.assertFalse(STATE_FILE.exists())

    def test_engine_failures_are_named_and_end_the_program_without_writing(self):
        ROAMING.mkdir(parents=True, exist_ok=True)
        remembered = '{"main": {"width": 1200, "height": 760, "x": 40, "y": 30}}'
        cases = [
            ([{"event": "environment-fails", "hresult": "0x80070005"}], "access"),
            ([{"event": "environment-fails", "hresult": "0x8007139f"}], "in use"),
            ([{"event": "environment-fails", "hresult": "0x80004005"}], "0x80004005"),
            ([{"event": "controller-fails", "hresult": "0x80004005"}], "0x80004005"),
        ]
        for events, words in cases:
            with self.subTest(events=events):
                STATE_FILE.write_text(remembered)
                run = self.start(events)
                box = wait_for(lambda: probe("message-box"), "the message box")
                self.assertIn("cannot start its web view", box["text"])
                self.assertIn(words, box["text"])
                self.assertNotIn("needs the Microsoft Edge WebView2 Runtime", box["text"])
                probe("answer-message-box")
                self.assertNotEqual(run.ended(), 0)
                self.assertEqual(STATE_FILE.read_text(), remembered)
                self.assertEqual(run.exit_line()["live"], 0)

    # --- navigation -----------------------------------------------------------------------

    def test_navigation_policy_keeps_the_service_and_hands_other_hosts_to_the_browser(self):
        events = [
            {"event": "navigation-starting", "uri": SERVICE + "/matters", "user_initiated": True},
            {"event": "navigation-starting", "uri": "https://elsewhere.example/page?a=1",
             "user_initiated": True},
            {"event": "frame-navigation-starting", "uri": "https://elsewhere.example/frame"},
            # A hosted page cannot take the window to the program's own pages.
            {"event": "navigation-starting", "uri": "orvane://localhost/offline.html",
             "user_initiated": True},
        ]
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE,
                               "user_initiated": False}] + events)
            run.wait_for_page(SERVICE)
            run.wait_for_page(SERVICE + "/matters")
            other = run.wait_for_event("navigation-starting", uri="https://elsewhere.example/page?a=1")
            self.assertTrue(other["cancel"])
            # A frame of another site loads in its frame, and goes nowhere else.
            frame = run.wait_for_event("frame-navigation-starting")
            self.assertFalse(frame["cancel"])
            own = run.wait_for_event("navigation-starting", uri="orvane://localhost/offline.html")
            self.assertTrue(own["cancel"])
            handed = wait_for(lambda: BROWSER_LOG.exists() and BROWSER_LOG.read_text(),
                              "the default browser")
            time.sleep(1)
            self.assertEqual(BROWSER_LOG.read_text().splitlines(),
                             ["https://elsewhere.example/page?a=1"], handed)
            self.assert_clean_exit(run)

    def test_new_window_requests_open_no_window(self):
        events = [{"event": "navigation-starting", "uri": SERVICE},
                  {"event": "new-window-requested", "uri": "https://elsewhere.example/popup",
                   "user_initiated": True}]
        with service(answers=False):
            run = self.start(events)
            asked = run.wait_for_event("new-window-requested")
            self.assertTrue(asked["handled"])
            self.assertFalse(asked["new_window"])
            wait_for(lambda: BROWSER_LOG.exists() and BROWSER_LOG.read_text(), "the browser")
            self.assertEqual(BROWSER_LOG.read_text().splitlines(),
                             ["https://elsewhere.example/popup"])
            self.assert_clean_exit(run)

    def test_pages_that_fail_are_stood_in_for_by_the_programs_own(self):
        # The engine's web error statuses: 12 cannot connect, 2 certificate expired.
        cases = [(12, "You are offline"), (2, "The secure connection could not be verified")]
        with service(answers=False):
            for status, heading in cases:
                with self.subTest(status=status):
                    run = self.start([
                        {"event": "navigation-starting", "uri": SERVICE},
                        {"event": "navigation-starting", "uri": SERVICE + "/matters",
                         "user_initiated": True, "fails_with": status}])
                    shown = run.wait_for(lambda l: l.get("call") == "navigate-to-string",
                                         "the program's page")
                    self.assertIn(heading, shown["html"])
                    # Its button goes back to the address that failed.
                    self.assertIn(SERVICE + "/matters", shown["html"])
                    blank = run.wait_for(lambda l: l.get("event") == "navigation-starting" and
                                         l.get("cause") == "navigate-to-string", "its load")
                    self.assertFalse(blank["cancel"])
                    self.assert_clean_exit(run)

    def office_proxy(self, status):
        proxy = OfficeProxy(status)
        self.addCleanup(proxy.server_close)
        self.addCleanup(proxy.shutdown)
        self.addCleanup(reg, "delete", CONNECTIONS, "/f")
        done, said = reg("add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY",
                         "/d", connection_settings(DIRECT | MANUAL, proxy.address).hex(), "/f")
        self.assertEqual(done, 0, said)
        return proxy

    def test_the_offline_page_goes_back_to_the_service_by_itself(self):
        # The way to the service is shut at first: the start-up check, then each try of the
        # offline page, is refused by the office proxy, until it lets the tunnel through.
        proxy = self.office_proxy(502)
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        wait_for(lambda: len(proxy.times) >= 2, "a try of the offline page")
        proxy.status = 200
        back = run.wait_for(lambda l: l.get("call") == "navigate" and l.get("uri") == SERVICE,
                            "the service loaded again, with no click")
        run.wait_for_page(SERVICE)
        # The check, a try after the first wait, then one after the longer second wait, which got
        # through and brought the page back; nothing was tried after it.
        self.assertEqual(len(proxy.times), 3)
        start, first, second = proxy.times
        self.assertGreaterEqual(first - start, 5 * 0.9)
        self.assertGreaterEqual(second - first, 30 * 0.9)
        log = run.log()
        offline = next(l for l in log if l.get("event") == "navigation-starting" and
                       "call" not in l and l["uri"].startswith("orvane://localhost/offline.html"))
        self.assertLess(log.index(offline), log.index(back))
        self.assert_clean_exit(run)
        self.assertEqual(len(proxy.times), 3)

    def test_a_page_that_failed_is_tried_again_until_the_user_goes_elsewhere(self):
        matters = SERVICE + "/matters"

        def failed(run):
            """The page's way to the matters fails to connect; the program's offline page stands
            in for it."""
            shown = len(run.calls("navigate-to-string"))
            run.add([{"event": "navigation-starting", "uri": matters, "user_initiated": True,
                      "fails_with": 12}])
            wait_for(lambda: len(run.calls("navigate-to-string")) > shown, "the offline page")
            self.assertIn("You are offline", run.calls("navigate-to-string")[-1]["html"])

        def tries():
            return [l for l in run.calls("navigate") if l["uri"] == matters]

        # The service answers again by the time the page tries: it comes back with no click.
        with service():
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            failed(run)
            run.wait_for(lambda l: l.get("event") == "navigation-starting" and
                         l.get("uri") == matters and l.get("cause") == "navigate",
                         "the page tried again by itself")
            again = [l for l in run.events("navigation-starting") if l["cause"] == "navigate"
                     and l["uri"] == matters][0]
            done = run.wait_for_event("navigation-completed", "the page back",
                                      navigation_id=again["navigation_id"])
            self.assertTrue(done["success"])
            self.assertEqual(len(tries()), 1)

            # Once the user has gone elsewhere, the failed page is not tried again.
            failed(run)
            run.add([{"event": "navigation-starting", "uri": SERVICE + "/calendar",
                      "user_initiated": True}])
            run.wait_for_page(SERVICE + "/calendar")
            time.sleep(8)
            self.assertEqual(len(tries()), 1)

            # Closed while a try waits: its timer goes with the window.
            failed(run)
            self.assert_clean_exit(run)

    def test_a_try_that_fails_again_waits_longer(self):
        matters = SERVICE + "/matters"

        def calls(name):
            return [l for l in run.calls(name) if name != "navigate" or l["uri"] == matters]

        def when(name, count):
            """When the log came to hold more than `count` of the program's calls `name` (of
            navigations, those to the matters)."""
            wait_for(lambda: len(calls(name)) > count, name)
            return time.monotonic()

        with service():
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            # The host answers the check, but the page's load fails, and so does the first try.
            run.add([{"event": "address-fails", "uri": matters, "times": 2},
                     {"event": "navigation-starting", "uri": matters, "user_initiated": True}])
            first_shown = when("navigate-to-string", 0)
            first_try = when("navigate", 0)
            # That failure brings the offline page back, and the next try waits the longer wait.
            second_shown = when("navigate-to-string", 1)
            second_try = when("navigate", 1)
            self.assertGreaterEqual(first_try - first_shown, 5 * 0.9)
            self.assertGreaterEqual(second_try - second_shown, 30 * 0.9)
            back = [l for l in run.events("navigation-starting")
                    if l["uri"] == matters and l["cause"] == "navigate"][-1]
            self.assertTrue(run.wait_for_event("navigation-completed", "the page back",
                                               navigation_id=back["navigation_id"])["success"])
            self.assertEqual(len(calls("navigate-to-string")), 2)
            self.assert_clean_exit(run)

    def test_a_bare_failure_of_the_service_gets_the_programs_page_and_comes_back(self):
        # The service's answer to the page's document, as the engine reports it: a proxy's bare
        # 502, and a load balancer's empty 503 that asks for a wait longer than the usual first
        # one (5 s), in seconds or as a date, so that the try's wait tells which was used. A date
        # is a wait from when the answer was made, however long the program took to start (9 s
        # at least: the date is in whole seconds).
        matters = SERVICE + "/matters"

        def empty_503(retry_after):
            return {"status": 503, "headers": {"Content-Type": "text/html",
                                               "Content-Length": "0", "Retry-After": retry_after}}

        cases = [("bare 502", lambda: {"status": 502}, 5, False),
                 ("503, Retry-After as a date",
                  lambda: empty_503(email.utils.formatdate(time.time() + 10, usegmt=True)), 9,
                  True),
                 ("503, Retry-After in seconds", lambda: empty_503("9"), 9, False)]
        with service():
            for name, make_answer, wait, dated in cases:
                with self.subTest(name):
                    answer = make_answer()
                    made_at = time.monotonic()
                    run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
                    run.wait_for_page(SERVICE)
                    run.add([{"event": "address-answers", "uri": matters, **answer},
                             {"event": "navigation-starting", "uri": matters,
                              "user_initiated": True}])
                    shown = run.wait_for(lambda l: l.get("call") == "navigate-to-string",
                                         "the program's page")
                    shown_at = time.monotonic()
                    self.assertIn("Your practice is not available right now", shown["html"])
                    self.assertIn(matters, shown["html"])
                    tried = run.wait_for(lambda l: l.get("call") == "navigate" and
                                         l.get("uri") == matters, "the page tried again")
                    self.assertGreaterEqual(time.monotonic() - (made_at if dated else shown_at),
                                            wait * 0.9)
                    log = run.log()
                    self.assertLess(log.index(shown), log.index(tried))
                    back = run.wait_for_event("navigation-starting", uri=matters,
                                              cause="navigate")
                    done = run.wait_for_event("navigation-completed", "the page back",
                                              navigation_id=back["navigation_id"])
                    self.assertTrue(done["success"])
                    self.assertEqual(len(run.calls("navigate-to-string")), 1)
                    self.assert_clean_exit(run)

    def test_a_bare_503_at_start_up_gets_the_programs_page_and_the_service_comes_back(self):
        with service():
            run = self.start([{"event": "address-answers", "uri": SERVICE, "status": 503,
                               "headers": {"Content-Length": "0", "Retry-After": "3"}}])
            shown = run.wait_for(lambda l: l.get("call") == "navigate-to-string",
                                 "the program's page")
            self.assertIn("Your practice is not available right now", shown["html"])
            wait_for(lambda: len([l for l in run.calls("navigate") if l["uri"] == SERVICE]) > 1,
                     "the service tried again")
            # The start-up's load, the program's page in its place, then the service again.
            log = run.log()
            first, again = [i for i, l in enumerate(log) if l.get("call") == "navigate" and
                            l.get("uri") == SERVICE][:2]
            self.assertLess(first, log.index(shown))
            self.assertLess(log.index(shown), again)
            def loads():
                return [l for l in run.events("navigation-starting")
                        if l["uri"] == SERVICE and l["cause"] == "navigate"]

            wait_for(lambda: len(loads()) > 1, "the second load")
            done = run.wait_for_event("navigation-completed", "the service back",
                                      navigation_id=loads()[1]["navigation_id"])
            self.assertTrue(done["success"])
            self.assertEqual(len(run.calls("navigate-to-string")), 1)
            self.assert_clean_exit(run)

    def test_a_services_own_error_page_and_a_frames_failure_stay(self):
        # A 500 with a page of the service's to read is the service's; a frame's bare 502, and
        # a page's answer that only a frame's matched, change nothing.
        matters = SERVICE + "/matters"
        widget = SERVICE + "/widget"
        run = self.start([
            {"event": "navigation-starting", "uri": SERVICE},
            {"event": "address-answers", "uri": matters, "status": 500,
             "headers": {"Content-Type": "text/html; charset=utf-8", "Content-Length": "812"}},
            {"event": "navigation-starting", "uri": matters, "user_initiated": True},
            {"event": "address-answers", "uri": widget, "status": 502},
            {"event": "frame-navigation-starting", "uri": widget},
            {"event": "navigation-starting", "uri": SERVICE + "/calendar", "user_initiated": True}])
        run.wait_for_page(SERVICE + "/calendar")
        own = run.wait_for_event("web-resource-response-received", "the 500", uri=matters)
        self.assertEqual(own["status"], 500)
        self.assertEqual(run.wait_for_event("web-resource-response-received", "the frame's 502",
                                            uri=widget)["of"], "frame")
        completed = [l for l in run.events("navigation-completed") if l.get("http_status") == 500]
        self.assertEqual(len(completed), 1)
        self.assertEqual(run.calls("navigate-to-string"), [])
        self.assertEqual([l for l in run.calls("navigate") if l["uri"] in (matters, widget)], [])
        self.assert_clean_exit(run)

    def test_a_page_that_ends_its_process_again_is_told(self):
        run = self.start([{"event": "process-failed", "kind": "render-process-exited"},
                          {"event": "process-failed", "kind": "render-process-exited",
                           "after_ms": 300}])
        shown = run.wait_for(lambda l: l.get("call") == "navigate-to-string", "the stopped page")
        self.assertIn("ORVANE stopped unexpectedly", shown["html"])
        self.assertEqual(len(run.calls("reload")), 1)
        self.assert_clean_exit(run)

    def test_a_page_that_does_not_answer_is_the_users_to_wait_for_or_to_reload(self):
        def boxes():
            return [w for w in probe("top-windows") or []
                    if w["class"] == "#32770" and w["visible"]]

        def unresponsive():
            return {"event": "process-failed", "kind": "render-process-unresponsive"}

        def loads(run):
            return [l for l in run.events("navigation-starting")
                    if l["uri"] == SERVICE and l["cause"] == "navigate"]

        with service():
            for older in (False, True):
                with self.subTest(older_runtime=older):
                    lacking = [{"event": "lacks-interface",
                                "interface": "ICoreWebView2Environment13"}] if older else []
                    run = self.start(lacking + [{"event": "navigation-starting", "uri": SERVICE}])
                    run.wait_for_page(SERVICE)
                    run.add([{"event": "page-hangs"}, unresponsive()])
                    box = wait_for(lambda: probe("message-box"), "the question")
                    self.assertEqual(box["title"], "ORVANE")
                    self.assertIn("This page is not responding", box["text"])
                    self.assertEqual({b["text"]: b["default"] for b in box["buttons"]},
                                     {"&Wait": True, "&Reload": False})
                    # The engine says it again every few seconds: the question is asked once.
                    run.add([unresponsive()])
                    wait_for(lambda: len(run.events("process-failed")) == 2, "the second report")
                    time.sleep(1)
                    self.assertEqual(len(boxes()), 1)
                    before = len(loads(run))
                    asked = len(run.calls("navigate"))
                    probe("press-button", "&Reload")
                    if older:
                        # Nothing names the page's process: the engine is asked to leave the
                        # page for its address (which this hung page, here, never lets start).
                        wait_for(lambda: len(run.calls("navigate")) > asked, "the page asked for")
                        self.assertEqual(run.calls("navigate")[-1]["uri"], SERVICE)
                        self.assertEqual(run.calls("get-process-extended-infos"), [])
                        self.assert_clean_exit(run)
                        continue
                    # The page's own process is ended, neither the engine's nor another view's,
                    # and the page is loaded again once the engine reports it gone.
                    ended = run.wait_for_event("renderer-ended")
                    self.assertEqual(ended["view"], 1)
                    listed = run.events("process-extended-infos")[-1]["processes"]
                    self.assertEqual({p["kind"] for p in listed}, {"browser", "renderer"})
                    wait_for(lambda: len(loads(run)) > before, "the page loaded again")
                    run.wait_for_event("navigation-completed",
                                       navigation_id=loads(run)[-1]["navigation_id"])
                    # Not counted as a crash: no stopped page.
                    self.assertEqual(run.calls("navigate-to-string"), [])
                    # Hung again and waited for: not asked again while the wait lasts.
                    run.add([{"event": "page-hangs"}, unresponsive()])
                    wait_for(lambda: probe("message-box"), "the question again")
                    probe("press-button", "&Wait")
                    run.add([unresponsive()])
                    wait_for(lambda: len(run.events("process-failed")) == 5, "the report after Wait")
                    time.sleep(1)
                    self.assertEqual(boxes(), [])
                    self.assert_clean_exit(run)
                    self.assertEqual(run.events("browser-process-ended"), [])

    # --- downloads ------------------------------------------------------------------------

    def test_downloads_never_overwrite_a_file(self):
        DOWNLOADS.mkdir(parents=True, exist_ok=True)
        existing = DOWNLOADS / "report.pdf"
        existing.write_text("kept")
        self.addCleanup(lambda: [p.unlink() for p in DOWNLOADS.glob("report*.pdf")])
        events = [{"event": "navigation-starting", "uri": SERVICE},
                  {"event": "download-starting", "uri": SERVICE + "/files/1", "name": "report.pdf",
                   "mime": "application/pdf", "body": "new report"}]
        with service(answers=False):
            run = self.start(events)
            started = run.wait_for_event("download-starting")
            self.assertFalse(started["cancel"])
            # The program places the file: the engine's own download flyout stays away.
            self.assertTrue(started["handled"])
            done = run.wait_for_event("download-state-changed")
            self.assertEqual(done["state"], "completed")
            self.assertFalse(done["overwrote"])
            placed = unix_path(done["result_file_path"])
            self.assertEqual(placed.parent, existing.parent)
            self.assertNotEqual(placed, existing)
            self.assertEqual(placed.read_text(), "new report")
            self.assertEqual(existing.read_text(), "kept")
            self.assert_clean_exit(run)

    # --- the page bridge ------------------------------------------------------------------

    def test_page_bridge_answers_only_the_programs_pages_and_checks_permissions(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        key = bridge_key(run)

        def call(number, cmd, source="orvane://localhost/offline.html", with_key=key):
            message = json.dumps({"cmd": cmd, "args": {}, "key": with_key})
            return {"event": "web-message-received", "source": source,
                    "message": json.dumps({"id": number, "message": message})}

        run.add([call(1, "plugin:app|version"),
                 call(2, "plugin:window|close"),
                 # Another origin's message, even with the key, is never answered.
                 call(3, "plugin:app|version", source=SERVICE),
                 call(4, "plugin:app|version", with_key="0" * 64),
                 {"event": "web-message-received", "message": {"not": "a string"}},
                 call(5, "plugin:app|name")])
        wait_for(lambda: any(l["json"].get("id") == 5 for l in run.calls("post-web-message")),
                 "the last reply")
        replies = {r["id"]: r for r in [l["json"] for l in run.calls("post-web-message")]}
        self.assertEqual(sorted(replies), [1, 2, 4, 5])
        self.assertEqual((replies[1]["ok"], replies[1]["value"]), (True, "1.0.0"))
        self.assertEqual((replies[2]["ok"], replies[2]["error"]),
                         (False, "Command plugin:window|close not allowed by ACL"))
        self.assertFalse(replies[4]["ok"])
        self.assertEqual(replies[5]["value"], "ORVANE")
        self.assert_clean_exit(run)

    # --- keys, zoom and recovery ----------------------------------------------------------

    def test_zoom_keys_inside_the_page(self):
        events = [{"event": "accelerator-key", "key": "=", "ctrl": True},
                  {"event": "accelerator-key", "key": "=", "ctrl": True},
                  {"event": "accelerator-key", "key": "-", "ctrl": True},
                  {"event": "accelerator-key", "key": "0", "ctrl": True},
                  {"event": "accelerator-key", "key": "Q"},
                  {"event": "accelerator-key", "key": "P", "ctrl": True},
                  # Alt and a letter open the menu of that letter, which the engine would keep.
                  {"event": "accelerator-key", "key": "Q", "alt": True, "kind": "system-key-down"},
                  {"event": "accelerator-key", "key": "G", "alt": True, "kind": "system-key-down"},
                  # A runtime without a find of its own to open (the stand-in has no
                  # ICoreWebView2_28): Ctrl+F goes on to the engine, whose find bar it opens.
                  {"event": "accelerator-key", "key": "F", "ctrl": True}]
        run = self.start(events)
        keys = wait_for(lambda: (lambda k: k if len(k) == 9 else None)(
            run.events("accelerator-key")), "the keys")
        self.assertEqual([k["handled"] for k in keys],
                         [True, True, True, True, False, True, False, True, False])
        # Print, from the page as from the menu: the system's dialog.
        run.wait_for(lambda l: l.get("call") == "show-print-ui", "the print dialog")
        zooms = wait_for(lambda: (lambda z: z if len(z) >= 4 else None)(
            [round(l["value"], 2) for l in run.calls("zoom-factor")]), "the zoom factors")
        self.assertEqual(zooms[-4:], [1.1, 1.2, 1.1, 1.0])
        self.assert_clean_exit(run)

    def test_render_process_crash_reloads_the_page(self):
        run = self.start([{"event": "process-failed", "kind": "render-process-exited"}])
        run.wait_for_event("process-failed")
        run.wait_for(lambda l: l.get("call") == "reload", "a reload")
        run.wait_for(lambda l: l.get("event") == "navigation-starting" and
                     l.get("cause") == "reload", "the page again")
        # A page that ends its process again at once is not reloaded over and over.
        run.add([{"event": "process-failed", "kind": "render-process-exited"},
                 {"event": "navigation-starting", "uri": "orvane://localhost/offline.html",
                  "after_ms": 500}])
        wait_for(lambda: len(run.events("navigation-starting")) >= 3, "the last event")
        self.assertEqual(len(run.calls("reload")), 1)
        self.assert_clean_exit(run)

    def test_browser_process_exit_makes_a_new_engine(self):
        run = self.start([{"event": "process-failed", "kind": "browser-process-exited"}])
        run.wait_for_event("process-failed")
        wait_for(lambda: len(run.events("environment-created")) == 2, "a second environment")
        second = wait_for(lambda: (lambda c: c[1] if len(c) == 2 else None)(
            run.events("controller-created")), "a second controller")
        # The new view shows the page the old one showed, without the splash first.
        run.wait_for(lambda l: l.get("call") == "navigate" and l.get("view") == second["view"]
                     and l.get("uri") == "orvane://localhost/offline.html", "the page again")
        self.assertEqual([l["uri"] for l in run.calls("navigate") if l["view"] == second["view"]],
                         ["orvane://localhost/offline.html"])
        self.assertEqual(probe("count")["count"], 1)
        self.assert_clean_exit(run)

    def test_browser_process_exit_under_a_stand_in_brings_back_its_page(self):
        matters = SERVICE + "/matters"
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE},
                              {"event": "navigation-starting", "uri": matters, "fails_with": 12,
                               "user_initiated": True},
                              {"event": "process-failed", "kind": "browser-process-exited",
                               "wait_for": {"call": "navigate-to-string"}}])
            second = wait_for(lambda: (lambda c: c[1] if len(c) == 2 else None)(
                run.events("controller-created")), "a second controller")
            # The stand-in has no address of its own: the new view goes to the one it stood for.
            run.wait_for(lambda l: l.get("call") == "navigate" and l.get("view") == second["view"]
                         and l.get("uri") == matters, "the page again")
            self.assert_clean_exit(run)

    # --- the context menu -----------------------------------------------------------------

    def test_the_context_menu_offers_the_browser_for_links_and_no_second_window(self):
        link = "https://elsewhere.example/doc?id=1"
        # The engine's items by their names; labels as a user reads them.
        link_menu = [{"name": "openLinkInNewWindow", "label": "Open link in new &window"},
                     {"name": "saveLinkAs", "label": "Save &link as"},
                     {"name": "copyLinkLocation", "label": "Copy lin&k"},
                     "-", {"name": "copy", "label": "&Copy"}, "-",
                     {"name": "inspectElement", "label": "&Inspect"}]
        image_menu = ["-", "back", "forward", "reload", "-", "saveImageAs", "copyImage",
                      "openImageInNewWindow", "-", "-", "inspectElement", "-"]
        sign_in = "https://login.microsoftonline.com/common/oauth2/authorize?client=1"
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            cases = [
                # A link's menu: the browser first, in place of the new window; no inspector
                # and no separator left at the end.
                ({"kind": "page", "link_uri": link}, link_menu,
                 ["custom", "saveLinkAs", "copyLinkLocation", "separator", "copy"]),
                # A page's menu without a link keeps the engine's items but the new windows and
                # the inspector, and the separators they leave.
                ({"kind": "image", "source_uri": SERVICE + "/logo.png"}, image_menu,
                 ["back", "forward", "reload", "separator", "saveImageAs", "copyImage"]),
                # A link the browser has no business with: no browser item, nor a new window.
                ({"kind": "page", "link_uri": "javascript:void(0)"}, link_menu,
                 ["saveLinkAs", "copyLinkLocation", "separator", "copy"]),
                # Nothing left to offer: no menu at all.
                ({"kind": "page"}, ["inspectElement"], []),
            ]
            for number, (target, items, names) in enumerate(cases):
                with self.subTest(target=target):
                    run.add([{"event": "context-menu-requested", "target": target,
                              "items": items}])
                    wait_for(lambda: len(run.events("context-menu")) > number, "the menu")
                    menu = run.events("context-menu")[-1]
                    self.assertEqual([i["name"] for i in menu["items"]], names)
                    self.assertEqual((menu["shown"], menu["handled"]), (bool(names), not names))
                    if names and names[0] == "custom":
                        self.assertEqual(menu["items"][0]["label"], "Open Link in &Browser")
            # Chosen, the browser item hands the link to the default browser.
            run.add([{"event": "context-menu-requested", "target": {"link_uri": link},
                      "items": link_menu},
                     {"event": "context-menu-select", "label": "Open Link in &Browser"}])
            chosen = run.wait_for_event("context-menu-item-selected")
            self.assertTrue(chosen["custom"])
            wait_for(lambda: BROWSER_LOG.exists() and link in BROWSER_LOG.read_text(),
                     "the link in the browser")
            # The sign-in popup's menu is fitted the same way.
            run.add([{"event": "new-window-requested", "uri": sign_in},
                     {"event": "context-menu-requested", "view": 2,
                      "target": {"link_uri": link}, "items": link_menu}])
            popup = run.wait_for_event("context-menu", view=2)
            self.assertEqual([i["name"] for i in popup["items"]], cases[0][2])
            run.add([{"event": "window-close-requested", "view": 2}])
            wait_for(lambda: probe("count")["count"] == 1, "the popup gone")
            self.assert_clean_exit(run)
        self.assertEqual(BROWSER_LOG.read_text().splitlines(), [link])

    # --- the window around the view -------------------------------------------------------

    def test_tab_out_of_the_page_reaches_the_host_bars_button_and_goes_back(self):
        sign_in = "https://login.microsoftonline.com/common/oauth2/authorize?client=1"
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE},
                              # Without a bar the engine keeps the focus going round the page.
                              {"event": "move-focus-requested", "reason": "next"}])
            self.assertFalse(run.wait_for_event("move-focus-requested")["handled"])
            # The service sends the window to its identity provider: the bar names the site.
            run.add([{"event": "navigation-starting", "uri": sign_in}])
            run.wait_for_page(sign_in)
            bar = wait_for(lambda: (lambda b: b if b and len(b["controls"]) == 2 else None)(
                probe("host-bar")), "the host bar")
            self.assertEqual(bar["controls"][1]["text"], "Return to ORVANE")
            for reason, back, moved in (("next", "Tab", 1), ("previous", "shift+Tab", 2)):
                with self.subTest(reason=reason):
                    asked = len(run.events("move-focus-requested"))
                    run.add([{"event": "move-focus-requested", "reason": reason}])
                    left = wait_for(lambda: run.events("move-focus-requested")[asked:],
                                    "the focus leaving the page")[0]
                    self.assertEqual((left["reason"], left["handled"]), (reason, True))
                    wait_for(lambda: probe("host-bar")["focus"] == "Return to ORVANE",
                             "the button focused")
                    # From the button, the key gives the page the focus from the side it left.
                    moves = len(run.calls("move-focus"))
                    press(back)
                    wait_for(lambda: [c for c in run.calls("move-focus")[moves:]
                                      if c["reason"] == moved], "the page focused")
                    wait_for(lambda: probe("host-bar")["focus"] == "window", "the focus off the bar")
            self.assert_clean_exit(run)


    def test_moving_and_minimising_tell_the_view(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        probe("move", "150", "90")
        run.wait_for(lambda l: l.get("call") == "notify-parent-window-position-changed",
                     "the view told of the move")
        probe("minimize")
        run.wait_for(lambda l: l.get("call") == "is-visible" and l.get("value") is False,
                     "the view hidden")
        probe("restore")
        wait_for(lambda: run.calls("is-visible")[-1]["value"] is True, "the view shown again")
        self.assert_clean_exit(run)

    def test_second_instance_hands_over_its_address(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        second = Run(self.world / "second", [], ["orvane-desktop:/app/matters"])
        self.assertEqual(second.ended(), 0)
        # The second launch never makes an engine of its own.
        self.assertEqual(second.calls("create-environment"), [])
        handed = wait_for(lambda: [l for l in run.calls("execute-script") + run.calls("navigate")
                                   if HOST + "/app/matters" in json.dumps(l)],
                          "the address handed over")
        self.assertTrue(handed)
        self.assertEqual(probe("count")["count"], 1)
        self.assert_clean_exit(run)

    # --- the page's questions --------------------------------------------------------------

    def test_a_guarded_page_is_asked_before_the_window_closes(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        run.add([{"event": "page-guards-unload"}])
        run.wait_for_event("page-guards-unload")
        for answer in ("&Stay", "&Leave"):
            with self.subTest(answer=answer):
                asked = len(run.events("script-dialog"))
                probe("close")
                box = wait_for(lambda: probe("message-box"), "the leave question")
                self.assertEqual(box["title"], "ORVANE")
                self.assertIn("Leave ORVANE?", box["text"])
                self.assertIn("Changes you made may not be saved.", box["text"])
                self.assertTrue(box["owned_by_main"])
                self.assertEqual({b["text"]: b["default"] for b in box["buttons"]},
                                 {"&Leave": False, "&Stay": True})
                self.assertIsNotNone(probe("press-button", answer))
                wait_for(lambda: len(run.events("script-dialog")) > asked, "the page's answer")
                dialog = run.events("script-dialog")[-1]
                self.assertEqual((dialog["kind"], dialog["deferred"]), ("beforeunload", True))
                self.assertEqual(dialog["accepted"], answer == "&Leave")
                if answer == "&Stay":
                    run.wait_for_event("navigation-abandoned")
                    # Longer than the grace time: a page that answered keeps its window.
                    time.sleep(5)
                    self.assertEqual(probe("count")["count"], 1)
                    # The page said it holds unsaved work: the end of the session waits for it.
                    self.assertEqual(probe("query-end-session"), {"may_end": False})
        self.assert_clean_exit(run, closed=True)
        # The empty page the close left for is no place of the user's.
        self.assertNotIn("about:blank", (ROAMING / ".place.json").read_text()
                         if (ROAMING / ".place.json").exists() else "")

    def test_a_page_that_does_not_answer_is_closed_after_the_grace_time(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        run.add([{"event": "page-guards-unload"}, {"event": "page-hangs"}])
        run.wait_for_event("page-hangs")
        started = time.monotonic()
        probe("close")
        self.assert_clean_exit(run, closed=True)
        self.assertGreaterEqual(time.monotonic() - started, 3.5)
        self.assertEqual(run.events("script-dialog"), [])
        self.assertTrue(STATE_FILE.exists())

    def test_page_dialogs_are_the_programs_and_name_another_site(self):
        cases = [
            # The service's own page speaks as the program; another site's frame is named.
            ("alert", SERVICE + "/matters", "ORVANE", None, "OK", True),
            ("alert", "https://frames.example.net/widget", "frames.example.net",
             "frames.example.net says", "OK", True),
            ("confirm", "https://frames.example.net/widget", "frames.example.net",
             "frames.example.net says", "Cancel", False),
            ("confirm", "data:text/html,hi", "An embedded page", "An embedded page says", "OK",
             True),
        ]
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        for number, (kind, uri, title, heading, press, accepted) in enumerate(cases):
            with self.subTest(kind=kind, uri=uri):
                run.add([{"event": "script-dialog", "kind": kind, "uri": uri,
                          "message": "Session expired", "after_ms": 3500}])
                box = wait_for(lambda: probe("message-box"), "the page's dialog")
                self.assertEqual(box["title"], title)
                self.assertIn("Session expired", box["text"])
                if heading:
                    self.assertTrue(box["text"].startswith(heading), box["text"])
                else:
                    self.assertNotIn("says", box["text"])
                self.assertIsNotNone(probe("press-button", press))
                wait_for(lambda: len(run.events("script-dialog")) > number, "the answer")
                dialog = run.events("script-dialog")[-1]
                self.assertEqual((dialog["kind"], dialog["uri"], dialog["accepted"]),
                                 (kind, uri, accepted))
        # A prompt: a line to type in, filled with the page's default; another site's named.
        run.add([{"event": "script-dialog", "kind": "prompt", "uri": "https://frames.example.net/",
                  "message": "Your name?", "default_text": "x", "after_ms": 3500}])
        box = wait_for(lambda: probe("message-box"), "the prompt")
        self.assertEqual(box["title"], "frames.example.net")
        self.assertIn("frames.example.net says", box["text"])
        self.assertIn("Your name?", box["text"])
        self.assertEqual({b["text"]: b["default"] for b in box["buttons"]},
                         {"Cancel": False, "OK": True})
        probe("fill-fields", "Alice")
        probe("press-button", "OK")
        prompt = run.wait_for_event("script-dialog", kind="prompt")
        self.assertEqual((prompt["accepted"], prompt["result_text"]), (True, "Alice"))
        self.assertIn({"call": "settings", "name": "AreDefaultScriptDialogsEnabled",
                       "value": False}, run.log())
        self.assertIn({"call": "settings", "name": "IsBuiltInErrorPageEnabled", "value": False},
                      run.log())
        self.assert_clean_exit(run)

    def test_a_page_that_keeps_asking_can_be_stopped(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        for number in range(2):
            run.add([{"event": "script-dialog", "kind": "alert", "uri": SERVICE,
                      "message": "Again %d" % number}])
            box = wait_for(lambda: probe("message-box"), "alert %d" % number)
            # The second, soon after the first, offers to stop the page's dialogs.
            if number == 1:
                self.assertIsNotNone(probe("tick", "Stop this page's dialogs"))
            probe("press-button", "OK")
            wait_for(lambda: len(run.events("script-dialog")) > number, "the answer")
        run.add([{"event": "script-dialog", "kind": "confirm", "uri": SERVICE,
                  "message": "And again"}])
        wait_for(lambda: len(run.events("script-dialog")) == 3, "the third, answered at once")
        third = run.events("script-dialog")[-1]
        self.assertEqual((third["accepted"], third["deferred"]), (False, False))
        self.assertIsNone(probe("message-box"))
        self.assert_clean_exit(run)

    def test_permissions_follow_the_table_and_refuse_other_sites(self):
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            # Another site's frame in the service's page, and a kind the service never needs:
            # refused at once, nobody asked.
            for uri, kind in (("https://frames.example.net/widget", "microphone"),
                              (SERVICE, "other-sensors")):
                with self.subTest(uri=uri, kind=kind):
                    run.add([{"event": "permission-requested", "uri": uri, "kind": kind}])
                    answer = run.wait_for_event("permission-requested", uri=uri, kind=kind)
                    self.assertEqual((answer["state"], answer["deferred"]), ("deny", False))
                    self.assertIsNone(probe("message-box"))
            # The service's own page asks the user, once a run.
            run.add([{"event": "permission-requested", "uri": SERVICE, "kind": "microphone"}])
            box = wait_for(lambda: probe("message-box"), "the permission question")
            self.assertEqual(box["title"], "ORVANE")
            self.assertIn("ORVANE wants to use your microphone", box["text"])
            self.assertEqual({b["text"]: b["default"] for b in box["buttons"]},
                             {"&Don't Allow": True, "&Allow": False})
            probe("press-button", "&Allow")
            asked = run.wait_for_event("permission-requested", uri=SERVICE, kind="microphone")
            self.assertEqual((asked["state"], asked["deferred"]), ("allow", True))
            run.add([{"event": "permission-requested", "uri": SERVICE, "kind": "microphone"}])
            wait_for(lambda: len(run.events("permission-requested")) == 4, "the second request")
            again = run.events("permission-requested")[-1]
            self.assertEqual((again["state"], again["deferred"]), ("allow", False))
            self.assert_clean_exit(run)

    def test_permission_answers_outlive_the_run_until_reset(self):
        answers = ROAMING / ".permissions.json"
        kept = ROAMING / ".permissions.json.unreadable"
        for path in (answers, kept):
            path.unlink(missing_ok=True)
            self.addCleanup(path.unlink, missing_ok=True)

        def asked(run, button=None):
            """The service's page asks for the microphone; `button`: the answer pressed in the
            program's question, which must come. The engine's answer."""
            before = len(run.events("permission-requested"))
            run.add([{"event": "permission-requested", "uri": SERVICE, "kind": "microphone"}])
            if button:
                box = wait_for(lambda: probe("message-box"), "the permission question")
                self.assertIn("ORVANE wants to use your microphone", box["text"])
                probe("press-button", button)
            wait_for(lambda: len(run.events("permission-requested")) > before, "the answer")
            answer = run.events("permission-requested")[-1]
            return answer["state"], answer["deferred"]

        def started():
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            return run

        with service(answers=False):
            run = started()
            self.assertEqual(asked(run, "&Allow"), ("allow", True))
            self.assert_clean_exit(run)
            self.assertEqual(json.loads(answers.read_text()), {"microphone": "allow"})

            # The next run remembers: the engine is told at once, and nobody is asked.
            run = started()
            self.assertEqual(asked(run), ("allow", False))
            self.assertIsNone(probe("message-box"))
            # Reset Permissions forgets, in the file too, and the page is asked again. The
            # item is the fourth of the first menu, reached from the keyboard.
            press("F10")
            for key in ("Return", "Down", "Down", "Down", "Return"):
                xdotool("key", key)
            wait_for(lambda: json.loads(answers.read_text()) == {}, "the answers forgotten")
            self.assertEqual(asked(run, "&Don't Allow"), ("deny", True))
            self.assert_clean_exit(run)
            self.assertEqual(json.loads(answers.read_text()), {"microphone": "refuse"})

            # A damaged file counts for nothing and is kept beside the new answers.
            answers.write_text('{"microphone": "al')
            run = started()
            self.assertEqual(asked(run, "&Allow"), ("allow", True))
            self.assert_clean_exit(run)
            self.assertEqual(kept.read_text(), '{"microphone": "al')
            self.assertEqual(json.loads(answers.read_text()), {"microphone": "allow"})

    def test_a_certificate_error_is_refused_and_stood_in_for(self):
        with service(answers=False):
            run = self.start([
                {"event": "navigation-starting", "uri": SERVICE},
                {"event": "navigation-starting", "uri": SERVICE + "/matters",
                 "user_initiated": True, "certificate_error": 5}])
            refused = run.wait_for_event("server-certificate-error-detected")
            self.assertEqual((refused["uri"], refused["action"]), (SERVICE + "/matters", "cancel"))
            shown = run.wait_for(lambda l: l.get("call") == "navigate-to-string",
                                 "the program's certificate page")
            self.assertIn("The secure connection could not be verified", shown["html"])
            # Its button tries the address again.
            self.assertIn(SERVICE + "/matters", shown["html"])
            # The engine's own page, which offers to go on anyway, never commits.
            self.assertFalse(any(l.get("error_page") for l in run.events("content-loading")))
            self.assert_clean_exit(run)

    def test_a_sign_in_popup_opens_in_a_window_of_its_own_and_closes(self):
        sign_in = "https://login.microsoftonline.com/common/oauth2/authorize?client=1"
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE},
                              {"event": "new-window-requested", "uri": sign_in}])
            opened = run.wait_for_event("new-window-requested")
            self.assertEqual((opened["handled"], opened["deferred"], opened["new_view"]),
                             (True, True, 2))
            # The engine loads the provider's page in the new view, which lets it go on.
            page = run.wait_for(lambda l: l.get("event") == "navigation-starting" and
                                l.get("view") == 2 and l.get("uri") == sign_in, "the popup's page")
            self.assertFalse(page["cancel"])
            self.assertEqual(probe("count")["count"], 2)
            self.assertFalse(BROWSER_LOG.exists() and sign_in in BROWSER_LOG.read_text())
            # The provider's page closes its window once the sign-in is done.
            run.add([{"event": "window-close-requested", "view": 2}])
            wait_for(lambda: probe("count")["count"] == 1, "the popup gone")
            self.assertTrue(any(l.get("view") == 2 for l in run.calls("close")))
            self.assert_clean_exit(run)

    def test_the_host_bar_names_the_site_by_the_domain_its_owner_holds(self):
        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            for uri, site in (
                    ("https://login.microsoftonline.com/common/oauth2/authorize",
                     "microsoftonline.com"),
                    # Where the suffix list matters: not "co.uk", the firm's own name.
                    ("https://adfs.firm.co.uk/adfs/ls/", "firm.co.uk")):
                with self.subTest(site=site):
                    run.add([{"event": "navigation-starting", "uri": uri, "redirect": True}])
                    run.wait_for_page(uri)
                    host = uri.split("/")[2]
                    bar = wait_for(lambda: (lambda b: b if b and b["controls"] and
                                            host in b["controls"][0]["text"] else None)(
                                                probe("host-bar")), "the host bar for " + host)
                    self.assertTrue(bar["controls"][0]["text"].startswith(site + "   " + host),
                                    bar)
            self.assert_clean_exit(run)

    def test_the_services_redirect_at_start_up_follows_the_sign_in_rules(self):
        provider = "https://login.microsoftonline.com/common/oauth2/authorize?client_id=orvane"
        unlisted = "https://sts.firm.test/adfs/ls?wa=signin1.0"
        with service():
            for to, stays in ((provider, True), (unlisted, False)):
                with self.subTest(to=to):
                    BROWSER_LOG.unlink(missing_ok=True)
                    # The program's own first load, redirected by the service while the window
                    # shows only the splash.
                    run = self.start([{"event": "address-redirects", "uri": SERVICE, "to": to}])
                    hop = run.wait_for(lambda l: l.get("event") == "navigation-starting" and
                                       l.get("cause") == "redirect", "the service's redirect")
                    self.assertEqual((hop["uri"], hop["redirect"]), (to, True))
                    first = run.wait_for_event("navigation-starting", uri=SERVICE,
                                               cause="navigate")
                    self.assertEqual(hop["navigation_id"], first["navigation_id"])
                    self.assertEqual(hop["cancel"], not stays)
                    if stays:
                        run.wait_for_event("navigation-completed",
                                           navigation_id=hop["navigation_id"], success=True)
                        self.assertFalse(BROWSER_LOG.exists() and to in BROWSER_LOG.read_text())
                    else:
                        # Another site's: the browser, once, and the window says where it went.
                        shown = run.wait_for(lambda l: l.get("call") == "navigate-to-string",
                                             "the program's page")
                        self.assertIn("Your practice sent ORVANE to another site", shown["html"])
                        wait_for(lambda: BROWSER_LOG.exists() and
                                 BROWSER_LOG.read_text().count(to) == 1, "the browser")
                    self.assert_clean_exit(run)

    def test_the_windows_account_signs_in_to_microsoft(self):
        run = self.start()
        created = run.wait_for(lambda l: l.get("call") == "create-environment", "the environment")
        self.assertTrue(created["allow_single_sign_on_using_os_primary_account"])
        run.wait_for_page("orvane://localhost/offline.html")
        self.assert_clean_exit(run)

    def test_http_sign_in_is_answered_in_the_programs_box(self):
        other = "https://files.other-site.test/share"
        cases = [
            # The service's own 401, answered; another site's, cancelled.
            (SERVICE + "/files", 'Basic realm="Firm \\"files\\""', "Sign in to ORVANE",
             [HOST + " asks for a user name and password.", "It says: \u201cFirm \"files\"\u201d"],
             "This is another site", ("alice", "s3cret")),
            (other, 'Basic realm="Share"', "Sign in to files.other-site.test",
             ["files.other-site.test asks for a user name and password.",
              "This is another site, not ORVANE."], None, None),
        ]
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        for number, (uri, challenge, title, lines, absent, typed) in enumerate(cases):
            with self.subTest(uri=uri):
                run.add([{"event": "basic-authentication-requested", "uri": uri,
                          "challenge": challenge}])
                box = wait_for(lambda: probe("message-box"), "the sign-in box")
                self.assertEqual(box["title"], title)
                for line in lines:
                    self.assertIn(line, box["text"])
                if absent:
                    self.assertNotIn(absent, box["text"])
                self.assertEqual({b["text"]: b["default"] for b in box["buttons"]},
                                 {"Cancel": False, "&Sign In": True})
                if typed:
                    self.assertIsNotNone(probe("fill-fields", *typed))
                    probe("press-button", "&Sign In")
                else:
                    probe("press-button", "Cancel")
                wait_for(lambda: len(run.events("basic-authentication-requested")) > number,
                         "the answer")
                answer = run.events("basic-authentication-requested")[-1]
                self.assertEqual(answer["deferred"], True)
                self.assertEqual(answer["cancel"], typed is None)
                if typed:
                    self.assertEqual((answer["user_name"], answer["password"]), typed)
        self.assert_clean_exit(run)

    def test_a_finished_or_failed_download_is_told_in_the_notification_area(self):
        DOWNLOADS.mkdir(parents=True, exist_ok=True)
        name = "notice-%d" % os.getpid()
        self.addCleanup(lambda: [p.unlink() for p in DOWNLOADS.glob("notice-*")])

        def balloon(text):
            shown = probe("top-windows") or []
            return any(w["class"] == "tooltips_class32" and w["visible"] and w["text"] == text
                       for w in shown)

        with service(answers=False):
            run = self.start([{"event": "navigation-starting", "uri": SERVICE}])
            run.wait_for_page(SERVICE)
            for interrupt, file, text in (
                    (False, name + ".pdf", name + ".pdf"),
                    (True, name + ".docx", name + ".docx could not be downloaded.")):
                with self.subTest(interrupt=interrupt):
                    run.add([{"event": "download-starting", "uri": SERVICE + "/files/" + file,
                              "name": file, "body": "x", "interrupt": interrupt}])
                    wait_for(lambda: balloon(text), "the balloon " + text)
            self.assert_clean_exit(run)

    def test_close_saves_the_window_state(self):
        run = self.start()
        run.wait_for_page("orvane://localhost/offline.html")
        probe("move", "130", "70")
        moved = probe("resize", "1250", "820")
        self.assert_clean_exit(run)
        record = json.loads(STATE_FILE.read_text())["main"]
        self.assertEqual((record["x"], record["y"]), (130, 70))
        self.assertEqual([record["width"], record["height"]], moved["client"])

    def test_platform_layer_includes_nothing_above_it(self):
        platform = pathlib.Path(__file__).resolve().parents[2] / "src" / "platform"
        for path in platform.rglob("*"):
            if path.suffix in (".h", ".cpp"):
                for line in path.read_text().splitlines():
                    if line.startswith("#include \""):
                        self.assertRegex(line, r'^#include "(platform|common)/', path)

    def test_release_program_knows_nothing_of_the_stand_in(self):
        source = pathlib.Path(__file__).resolve().parents[2] / "src"
        for path in source.rglob("*"):
            if path.is_file():
                self.assertNotIn(b"WEBVIEW2_STANDIN", path.read_bytes(), path)
        image = (BUILD / "orvane.exe").read_bytes()
        for encoded in ("WEBVIEW2_STANDIN".encode(), "WEBVIEW2_STANDIN".encode("utf-16-le")):
            self.assertFalse(encoded in image, encoded)


if __name__ == "__main__":
    unittest.main()
