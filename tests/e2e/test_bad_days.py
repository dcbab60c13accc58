"""Bad days: a profile folder that cannot be written, a damaged profile, a service that answers
badly or not at all at start, a hung page, signals, and a desktop with pieces missing. The window
always opens, says what is wrong and offers a way on."""

import os
import shutil
import signal
import socket
import subprocess
import threading
import time

from harness import (APP_HOST, PAGE, ClientTest, accessible_nodes, read_json, run, state_file,
                     wait_until)

PROFILE_WORDS = "Sign-ins and site data will not be kept after ORVANE closes"


def profile_folder(desktop):
    return os.path.join(desktop.data, "com.brevonco.orvane")


def widget_names(client):
    tree = client.accessible_tree()
    return [n["name"] for n in accessible_nodes(tree)] if tree else []


def wait_widget(client, starts, timeout=30):
    """Waits until a widget of the client is named with text that starts with `starts`; returns
    its name."""
    return wait_until(lambda: next((n for n in widget_names(client) if n.startswith(starts)), None),
                      timeout, f"a widget named {starts!r}", interval=0.5)


def page_words(client):
    tree = client.accessible_tree()
    documents = accessible_nodes(tree, "document web") if tree else []
    return " ".join(n["name"] + " " + n["text"] for d in documents for n in accessible_nodes(d))


def wait_page_words(client, words, timeout=30):
    return wait_until(lambda: (lambda text: words in text and text)(page_words(client)), timeout,
                      f'the page to say "{words}"', interval=0.5)


class ProfileFolderTest(ClientTest):
    """The profile folder cannot be written: the program opens on a profile kept in memory and
    says so, naming the folder."""

    def mount(self, *options):
        folder = profile_folder(self.desktop)
        os.makedirs(folder, exist_ok=True)
        run("mount", "-t", "tmpfs", "-o", ",".join(options), "tmpfs", folder)
        self.addCleanup(lambda: run("umount", "-l", folder, check=False))
        return folder

    def opens_with_the_bar(self, folder):
        self.service.page("/app", PAGE.format(title="/app", extra=""),
                          headers={"Set-Cookie": "session=kept; Path=/; Secure"})
        client = self.started(accessible=True)
        name = wait_widget(client, PROFILE_WORDS)
        self.assertIn(folder, name)
        # The service works for the session: a sign-in's cookie comes back on the next request.
        client.focus()
        client.key("ctrl+r")
        self.service.wait_load("/app", after=1)
        self.assertIn("session=kept", [r for r in self.service.page_requests()
                                        if r["path"] == "/app"][-1]["cookie"])
        return client

    def test_a_read_only_data_folder_opens_on_the_service_with_the_bar(self):
        folder = self.mount("ro", "size=1m")
        client = self.opens_with_the_bar(folder)
        self.assertIn("Read-only file system", wait_widget(client, PROFILE_WORDS))

    def test_a_full_data_folder_opens_on_the_service_with_the_bar(self):
        folder = self.mount("size=256k")
        with open(os.path.join(folder, "filler"), "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        client = self.opens_with_the_bar(folder)
        self.assertIn("No space left on device", wait_widget(client, PROFILE_WORDS))

    def test_a_file_where_the_data_folder_should_be_opens_with_the_bar(self):
        folder = profile_folder(self.desktop)
        with open(folder, "w") as f:
            f.write("not a folder")
        client = self.opens_with_the_bar(folder)
        self.assertIn("Not a directory", wait_widget(client, PROFILE_WORDS))
        with open(folder) as f:
            self.assertEqual(f.read(), "not a folder")



UNAVAILABLE_WORDS = "Your practice is not available right now"


def showing_names(client):
    tree = client.accessible_tree()
    return [n["name"] for n in accessible_nodes(tree) if n["showing"]] if tree else []


class FailureAtStartTest(ClientTest):
    """Whatever the service does at start, the window ends on a page of the program's with words
    and Try again, and goes back to the service by itself once it answers."""

    def test_a_bare_503_with_retry_after_gets_the_stand_in_and_the_window_returns_by_itself(self):
        self.service.page("/app", b"", content_type="text/html", status=503,
                          headers={"Retry-After": "5"})
        client = self.client(accessible=True)
        text = wait_page_words(client, UNAVAILABLE_WORDS)
        self.assertIn("Try again", text)
        first = self.service.wait_request("/app")
        self.service.app_page("/app", "")
        # Back by itself, after the wait the service asked for (loosely) and not long after.
        self.service.wait_load("/app", timeout=30)
        again = [r for r in self.service.page_requests() if r["path"] == "/app"]
        self.assertGreater(again[-1]["time"] - first["time"], 4.0)

    def test_an_error_page_with_a_body_stays_the_services(self):
        self.service.page("/app", "<!doctype html><title>down</title><h1>Planned maintenance</h1>",
                          status=503, headers={"Retry-After": "5"})
        client = self.client(accessible=True)
        text = wait_page_words(client, "Planned maintenance")
        self.assertNotIn(UNAVAILABLE_WORDS, text)

    def test_ctrl_r_on_the_stand_in_tries_the_service_again(self):
        self.service.page("/app", b"", content_type="text/html", status=502,
                          headers={"Retry-After": "120"})
        client = self.client(accessible=True)
        wait_page_words(client, UNAVAILABLE_WORDS)
        self.service.app_page("/app", "")
        client.focus()
        client.key("ctrl+r")
        self.service.wait_load("/app", timeout=20)

    def test_the_splash_says_it_is_opening_while_a_slow_first_page_comes(self):
        self.service.app_page("/app", "")
        self.service.waits["/app"] = 12
        started = time.monotonic()
        client = self.client(accessible=True)
        wait_until(lambda: "Opening your practice" in showing_names(client), 10,
                   "the splash's words", interval=0.3)
        self.assertLess(time.monotonic() - started, 8.0)
        self.service.wait_load("/app", timeout=30)
        wait_until(lambda: "Opening your practice" not in showing_names(client), 10,
                   "the splash's words to go", interval=0.3)

    def test_a_first_page_that_is_very_late_is_offered_again(self):
        self.service.app_page("/app", "")
        self.service.waits["/app"] = 40
        client = self.client(accessible=True)
        self.service.wait_request("/app")
        wait_until(lambda: native_widget(client, "Your practice is taking longer than usual"), 40,
                   "the offer to try again", interval=1.0)
        self.service.waits["/app"] = 0
        self.assertTrue(native_widget(client, "Try again", "Try again"))
        self.service.wait_load("/app", timeout=20)
        self.assertEqual(len([r for r in self.service.page_requests() if r["path"] == "/app"]), 2)



class SilentHandshakeTest(ClientTest):
    """Port 443 accepts connections and never says a word of TLS."""

    service_up = False

    def test_a_handshake_that_never_completes_ends_on_the_stand_in_and_comes_back(self):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 443))
        listener.listen(64)
        held = []
        stop = threading.Event()

        def accept():
            listener.settimeout(0.2)
            while not stop.is_set():
                try:
                    held.append(listener.accept()[0])
                except OSError:
                    pass

        thread = threading.Thread(target=accept, daemon=True)
        thread.start()
        started = time.monotonic()
        client = self.client(accessible=True)
        text = wait_page_words(client, UNAVAILABLE_WORDS, timeout=20)
        self.assertLess(time.monotonic() - started, 11.0)
        self.assertIn("Try again", text)
        self.assertNotIn("cancelled", text)
        stop.set()
        thread.join()
        listener.close()
        for s in held:
            s.close()
        self.service.start()
        self.service.wait_load("/app", timeout=40)


class SignalTest(ClientTest):
    """A logout, a shutdown or a terminal ends the program by a signal: the window's place is
    saved and the page's place kept, as after a crash."""

    def moved(self, client):
        from test_window_state import FRAME_AT, SIZE, frame_extents
        window = client.window()
        run("xdotool", "windowmove", window, *map(str, FRAME_AT))
        run("xdotool", "windowsize", window, *map(str, SIZE))
        left, _, top, _ = frame_extents(window)
        placed = (FRAME_AT[0] + left, FRAME_AT[1] + top) + SIZE
        wait_until(lambda: client.geometry(window) == placed, 30, f"the window at {placed}")
        return placed

    def test_sigterm_sighup_and_sigint_save_the_window_and_keep_the_page(self):
        # A page that asks before it is left must not hold the ending up.
        self.service.app_page("/app/matters", "<script>addEventListener('beforeunload', e => "
                              "{ e.preventDefault(); e.returnValue = ''; });</script>")
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name):
                shutil.rmtree(os.path.join(self.desktop.config, "com.brevonco.orvane"),
                              ignore_errors=True)
                client = self.started()
                loads = len(self.service.beacons("load"))
                client.focus()
                client.key("ctrl+2")
                self.service.wait_load("/app/matters", after=loads)
                placed = self.moved(client)
                client.proc.send_signal(number)
                self.assertEqual(client.wait_exit(10), -number)
                saved = read_json(state_file(self.desktop))["main"]
                self.assertEqual((saved["width"], saved["height"]), placed[2:])

                loads = len(self.service.beacons("load"))
                client = self.client()
                self.service.wait_load("/app/matters", after=loads)
                window = client.window()
                wait_until(lambda: client.geometry(window) == placed, 30, "the window's place")
                client.stop()

    def test_a_second_signal_ends_a_stuck_program_at_once(self):
        client = self.started()
        # Two signals that arrive together, as on a stuck program: the second is taken before
        # the main loop has run, and ends the process there and then, with the status of an
        # exit rather than of the signal.
        client.proc.send_signal(signal.SIGSTOP)
        client.proc.send_signal(signal.SIGHUP)
        client.proc.send_signal(signal.SIGTERM)
        client.proc.send_signal(signal.SIGCONT)
        self.assertIn(client.wait_exit(10), (128 + signal.SIGHUP, 128 + signal.SIGTERM))


# The client's own widgets only: the page's tree lives in its web process, which a hung page
# keeps from answering.
NATIVE_WIDGETS = r"""
import json, sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid, prefix = int(sys.argv[1]), sys.argv[2]
press = sys.argv[3] if len(sys.argv) > 3 else None
desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
app = next((a for a in apps if a is not None and a.get_process_id() == pid), None)

def children(a):
    # The page's own tree is never entered.
    for i in range(a.get_child_count()):
        child = a.get_child_at_index(i)
        if child is not None and child.get_role_name() != "document web":
            yield child

def find(a, test):
    if test(a):
        return a
    for child in children(a):
        found = find(child, test)
        if found is not None:
            return found
    return None

def showing_named(a):
    return ((a.get_name() or "").startswith(prefix)
            and a.get_state_set().contains(Atspi.StateType.SHOWING))

found = find(app, showing_named) if app else None
if found is not None and press:
    button = find(found, lambda a: a.get_role_name() == "push button" and a.get_name() == press)
    if button is not None:
        button.get_action_iface().do_action(0)
    found = button
print("done" if found is not None else "")
"""


def native_widget(client, prefix, press=None):
    """Whether a showing widget of the client is named starting with `prefix`; with `press`,
    presses the button of that label inside it."""
    from harness import SYSTEM_PYTHON
    out = subprocess.run([SYSTEM_PYTHON, "-c", NATIVE_WIDGETS, str(client.proc.pid), prefix] +
                         ([press] if press else []), env=client.env, capture_output=True,
                         text=True, timeout=60)
    return out.stdout.strip() == "done"


SPINNING = "<script>addEventListener('load', () => setTimeout(() => { beacon('spin'); " \
           "for (;;) {} }, 200));</script>"


class HungPageTest(ClientTest):
    """A page stuck in a script loop: the bar says so, the menu still works, Reload ends it."""

    def hung(self, client):
        wait_until(lambda: self.service.beacons("spin"), 20, "the page to start spinning")
        # The engine hears that the page does not answer when the page is given something to
        # answer: the user's click or key, as a user tries a page that seems stuck.
        client.click_middle()
        client.key("a")
        wait_until(lambda: native_widget(client, "This page is not responding"), 30,
                   "the bar that the page is not responding", interval=0.5)

    def test_a_page_in_a_script_loop_gets_the_bar_and_reload_brings_it_back(self):
        self.service.app_page("/app", SPINNING)
        client = self.started(accessible=True)
        self.hung(client)
        loads = len(self.service.beacons("load"))
        # Zoom keeps working while the page is stuck: the page that comes back has it.
        client.focus()
        client.key("ctrl+equal")
        wait_until(lambda: native_widget(client, "This page is not responding", "Reload"), 20,
                   "the bar's Reload", interval=0.5)
        width = int(self.service.wait_load("/app", after=loads)["data"].split("x")[0])
        self.assertLess(width, 1400)
        self.assertTrue(client.alive())

    def test_a_hung_page_still_lets_its_window_close(self):
        self.service.app_page("/app", SPINNING)
        client = self.started(accessible=True)
        self.hung(client)
        client.close(client.window())
        self.assertEqual(client.wait_exit(30), 0)

    def test_the_menus_navigation_keeps_working_on_a_hung_page(self):
        self.service.app_page("/app", SPINNING)
        client = self.started(accessible=True)
        self.hung(client)
        loads = len(self.service.beacons("load"))
        client.focus()
        client.key("ctrl+2")
        self.service.wait_load("/app/matters", after=loads)
        wait_until(lambda: not native_widget(client, "This page is not responding"), 20,
                   "the bar to go", interval=0.5)

    def test_a_menu_command_that_the_page_never_answers_brings_the_bar(self):
        # No click or key in the page first: the engine has not been asked, the program's own
        # script is the first thing left unanswered.
        self.service.app_page("/app", SPINNING)
        client = self.started(accessible=True)
        wait_until(lambda: self.service.beacons("spin"), 20, "the page to start spinning")
        client.focus()
        client.key("ctrl+2")
        wait_until(lambda: native_widget(client, "This page is not responding"), 20,
                   "the bar that the page is not responding", interval=0.5)
        loads = len(self.service.beacons("load"))
        client.key("ctrl+2")
        self.service.wait_load("/app/matters", after=loads)

    def test_wait_leaves_the_page_and_asks_again_if_it_still_does_not_answer(self):
        self.service.app_page("/app", SPINNING)
        client = self.started(accessible=True)
        self.hung(client)
        self.assertTrue(native_widget(client, "This page is not responding", "Wait"))
        wait_until(lambda: not native_widget(client, "This page is not responding"), 10,
                   "the bar to go", interval=0.5)
        loads = len(self.service.page_requests())
        wait_until(lambda: native_widget(client, "This page is not responding"), 30,
                   "the bar to come back", interval=0.5)
        self.assertEqual(len(self.service.page_requests()), loads, "Wait reloads nothing")

    def test_ctrl_r_reloads_a_hung_page(self):
        self.service.app_page("/app", SPINNING)
        client = self.started(accessible=True)
        self.hung(client)
        loads = len(self.service.beacons("load"))
        client.focus()
        client.key("ctrl+r")
        self.service.wait_load("/app", after=loads)


STORING_PAGE = PAGE.format(title="/app", extra="""<script>
addEventListener('load', () => {
  beacon('stored', localStorage.getItem('k') || 'none');
  localStorage.setItem('k', 'kept');
});
</script>""")


class DamagedProfileTest(ClientTest):
    """Garbage in the profile's cookie and storage databases, as a crash or a full disk mid-write
    leaves: they are set aside, dated, and fresh ones kept from then on."""

    def test_damaged_databases_are_set_aside_and_a_sign_in_is_kept_from_then_on(self):
        folder = profile_folder(self.desktop)
        garbage = b"\x13\x37 not a database " * 300
        damaged = {"cookies.sqlite": garbage,
                   os.path.join("localstorage", "https_orvane.example_0.localstorage"): garbage}
        # Not a database of the engine's: never touched, whatever it holds.
        untouched = {"notes.txt": garbage, os.path.join("storage", "salt"): b"12345678"}
        for name, content in {**damaged, **untouched}.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        self.service.page("/app", STORING_PAGE,
                          headers={"Set-Cookie": "session=kept; Path=/; Secure; Max-Age=86400"})

        client = self.started()
        wait_until(lambda: self.service.beacons("stored"), 20, "the page's storage")
        self.assertEqual(self.service.beacons("stored")[-1]["data"], "none")
        self.assertEqual(self.service.page_requests()[0]["cookie"], "")
        client.stop()

        stamp = time.strftime("%Y-%m-%d")
        for name, content in damaged.items():
            with open(os.path.join(folder, f"{name}.damaged-{stamp}"), "rb") as f:
                self.assertEqual(f.read(), content)
        for name, content in untouched.items():
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), content)

        # Signed in once: the next start is still signed in, and keeps what the page stored.
        requests, stored = len(self.service.page_requests()), len(self.service.beacons("stored"))
        self.started()
        first = self.service.page_requests()[requests]
        self.assertEqual(first["path"], "/app")
        self.assertIn("session=kept", first["cookie"])
        wait_until(lambda: len(self.service.beacons("stored")) > stored, 20, "the page's storage")
        self.assertEqual(self.service.beacons("stored")[-1]["data"], "kept")


READ_CLIPBOARD = r"""
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "")
"""

LINK_WORDS = "The link could not be opened"


class NothingInSilenceTest(ClientTest):
    """A desktop with pieces missing: no default browser, no notification service. What would
    have gone there shows in the window."""

    def without_a_browser(self):
        # Not the recorder, nor any browser installed on this machine.
        os.remove(os.path.join(self.desktop.config, "mimeapps.list"))
        os.remove(os.path.join(self.desktop.data, "applications", "orvane-test-recorder.desktop"))
        run("mount", "-t", "tmpfs", "tmpfs", "/usr/share/applications")
        self.addCleanup(lambda: run("umount", "-l", "/usr/share/applications", check=False))

    def test_a_link_no_program_opens_gets_a_notice_that_copies_it(self):
        self.without_a_browser()
        self.service.app_page("/app", '<a href="https://status.other-site.test/incident?id=7" '
                              'target="_blank">status</a>')
        client = self.started(accessible=True)
        client.focus()
        client.key("Tab", "Tab", "Return")
        wait_until(lambda: native_widget(client, LINK_WORDS), 20, "the notice", interval=0.5)
        self.assertTrue(native_widget(client, LINK_WORDS, "Copy Link"))
        from harness import SYSTEM_PYTHON
        copied = wait_until(lambda: subprocess.run(
            [SYSTEM_PYTHON, "-c", READ_CLIPBOARD], env=client.env, capture_output=True, text=True,
            timeout=30).stdout.strip(), 20, "the link on the clipboard")
        self.assertEqual(copied, "https://status.other-site.test/incident?id=7")
        self.assertEqual(client.windows(), [client.window()])

    def test_without_a_notification_service_a_download_is_announced_in_the_window(self):
        from test_notifications import FILE, SERVED, open_files_with_recorder
        self.service.page(FILE, SERVED, content_type="application/pdf",
                          headers={"Content-Disposition": 'attachment; filename="invoice.pdf"'})
        self.service.app_page("/app", f'<a href="{FILE}">invoice</a>')
        open_files_with_recorder(self.desktop)
        client = self.started(accessible=True)
        client.focus()
        client.key("Tab", "Tab", "Return")
        saved = os.path.join(self.desktop.downloads, "invoice.pdf")
        wait_until(lambda: native_widget(client, "Download finished: invoice.pdf"), 30,
                   "the download's notice", interval=0.5)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), SERVED)
        self.assertTrue(native_widget(client, "Download finished: invoice.pdf", "Open"))
        wait_until(lambda: self.desktop.opened() == [saved], 20, "Open to open the file")

    def test_without_a_notification_service_the_services_notification_shows_in_the_window(self):
        from test_notifications import NOTIFYING_PAGE
        self.service.app_page("/app", NOTIFYING_PAGE + """<script>
            addEventListener('load', () => setTimeout(() => notify('Hearing moved'), 300));
            </script>""")
        client = self.started(accessible=True)
        words = "Hearing moved: Smith v Jones: 14 May, 10:00"
        wait_until(lambda: native_widget(client, words), 20, "the notice", interval=0.5)
        self.assertEqual(self.service.beacons("clicked"), [])
        self.assertTrue(native_widget(client, words, "Show"))
        wait_until(lambda: self.service.beacons("clicked"), 20, "the page to hear of the click")


class ProxyFailureTest(ClientTest):
    """The office's proxy answers for a service that is down: the proxy's own 502."""

    service_up = False

    def test_a_proxys_bad_gateway_gets_the_programs_page_and_the_window_comes_back(self):
        from test_networks import ConnectProxy, HostsFile
        HostsFile(self, [f"127.0.0.9 {APP_HOST}"])
        ConnectProxy(self)
        client = self.client(accessible=True, extra_env={"https_proxy": "http://127.0.0.1:3128"})
        # The network is there, its proxy answers: it is the service that is not available.
        text = wait_until(lambda: (lambda t: "Try again" in t and t)(page_words(client)), 30,
                          "the program's page with Try again", interval=0.5)
        self.assertIn(UNAVAILABLE_WORDS, text)
        self.service.start()
        self.service.wait_load("/app", timeout=60)
