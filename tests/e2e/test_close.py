"""Closing never loses what the user typed: every way of closing asks the page first, the page's
question is a native dialog, a page that hangs cannot keep the program open, and a run that
ends without a clean quit comes back to the page it showed."""

import os
import signal

import json
import subprocess

from harness import (APP_HOST, ATSPI_PRELUDE, BIN, SYSTEM_PYTHON, ClientTest, read_json, state_file,
                     wait_until)
from test_recovery import web_processes

# A field whose edits the page guards, as the service's time entries and notes do, and which
# reports what it holds.
GUARD = """<script>
let edited = false;
document.getElementById('a').addEventListener('input', (e) => {
  edited = true;
  beacon('input', e.target.value);
});
addEventListener('beforeunload', (e) => { if (edited) { e.preventDefault(); e.returnValue = ''; } });
</script>"""

QUESTION = "Leave ORVANE?"

# The client's message boxes as assistive technology reads them: [(texts, buttons)]. Only the
# boxes are read: the page's own tree lives in its web process, which waits for the answer.
READ_ALERTS = ATSPI_PRELUDE + r"""
def nodes(a, role):
    found = [a] if a.get_role_name() == role else []
    for i in range(a.get_child_count()):
        found += nodes(a.get_child_at_index(i), role)
    return found

def text(a):
    return Atspi.Text.get_text(a, 0, Atspi.Text.get_character_count(a))

app = app_of(int(sys.argv[1]))
press = sys.argv[2] if len(sys.argv) > 2 else None
alerts = []
for i in range(app.get_child_count() if app else 0):
    top = app.get_child_at_index(i)
    if top is not None and top.get_role_name() == "alert":
        buttons = {n.get_name(): n for n in nodes(top, "push button")}
        alerts.append(([text(n) for n in nodes(top, "label") if text(n)], list(buttons)))
        if press in buttons:
            # The box goes away with the answer, and the client may go with it: nothing is read
            # after the press.
            print(json.dumps(alerts))
            buttons[press].get_action_iface().do_action(0)
            sys.exit(0)
print(json.dumps(alerts))
"""


def alerts(client, press=None):
    """With `press`, also presses the boxes' button of that name."""
    out = subprocess.run([SYSTEM_PYTHON, "-c", READ_ALERTS, str(client.proc.pid)] +
                         ([press] if press else []), env=client.env, capture_output=True,
                         text=True, timeout=60)
    return json.loads(out.stdout.splitlines()[0]) if out.returncode == 0 else None


def answer(client, button):
    wait_until(lambda: any(button in buttons for _, buttons in alerts(client, button) or []), 30,
               f"the button {button}", interval=0.5)


def place_file(desktop):
    return os.path.join(desktop.config, "com.brevonco.orvane", ".place.json")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class CloseTest(ClientTest):
    def guarded(self, text="Draft time entry", **kwargs):
        """A client on a page whose field holds typed text that the page guards."""
        self.service.app_page("/app", GUARD)
        client = self.started(accessible=True, **kwargs)
        main = client.focus()
        client.type(text)
        self.wait_field(text)
        return client, main

    def wait_field(self, value):
        wait_until(lambda: any(b["data"] == value for b in self.service.beacons("input")), 20,
                   f"the field to hold {value!r}")

    def question(self, client):
        """The native question, as assistive technology reads it: (texts, buttons)."""
        def shown():
            return next(((texts, buttons) for texts, buttons in alerts(client) or []
                         if QUESTION in texts), None)
        return wait_until(shown, 30, "the question before leaving", interval=0.5)

    def no_question(self, client):
        def gone():
            shown = alerts(client)
            return shown is not None and not any(QUESTION in texts for texts, _ in shown)
        wait_until(gone, 30, "the question to go", interval=0.5)

    def test_every_way_of_closing_asks_and_stay_keeps_the_window_and_the_text(self):
        client, main = self.guarded()
        text = "Draft time entry"

        def exit_from_menu():
            client.activate("menu item", "Exit")

        # Stay is the default: Return answers it as the button does.
        ways = (("Alt+F4", lambda: client.key("alt+F4"), lambda: answer(client, "Stay")),
                ("Exit", exit_from_menu, lambda: client.key("Return")),
                ("Ctrl+Q", lambda: client.key("ctrl+q"), lambda: answer(client, "Stay")),
                ("Ctrl+W", lambda: client.key("ctrl+w"), lambda: answer(client, "Stay")))
        for name, close, stay in ways:
            with self.subTest(way=name):
                client.focus(main)
                close()
                texts, buttons = self.question(client)
                self.assertEqual(texts, [QUESTION, "Changes you made may not be saved."])
                self.assertEqual(sorted(buttons), ["Leave", "Stay"])
                stay()
                self.no_question(client)
                self.assertTrue(client.alive())
                client.focus(main)
                client.type("!")
                text += "!"
                self.wait_field(text)

        client.focus(main)
        client.key("ctrl+q")
        self.question(client)
        answer(client, "Leave")
        self.assertEqual(client.wait_exit(), 0)
        self.assertIn("main", read_json(state_file(self.desktop)), "the window state was saved")

    def test_an_unguarded_page_closes_at_once(self):
        for name, keys in (("Alt+F4", "alt+F4"), ("Ctrl+Q", "ctrl+q"), ("Ctrl+W", "ctrl+w")):
            with self.subTest(way=name):
                client = self.started()
                client.focus()
                client.key(keys)
                self.assertEqual(client.wait_exit(), 0)

    def test_a_hung_page_is_closed_after_the_grace_time(self):
        client, main = self.guarded()
        stopped = wait_until(lambda: web_processes(client.proc.pid), 30, "the web process")
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        try:
            client.focus(main)
            client.key("ctrl+q")
            self.assertEqual(client.wait_exit(30), 0)
            wait_until(lambda: not any(alive(pid) for pid in stopped), 20,
                       "the stopped web process to end")
        finally:
            for pid in stopped:
                if alive(pid):
                    os.kill(pid, signal.SIGKILL)

    def stay_then_leave(self, client, main, leave, path):
        """`leave()` asks the guarded page to go to `path` and returns what to check once the
        question is answered, if anything: Stay keeps the page and what was typed, Leave goes."""
        done = leave()
        self.question(client)
        answer(client, "Stay")
        self.no_question(client)
        if done:
            done()
        self.assertNotIn(path, [r["path"] for r in self.service.page_requests()])
        client.focus(main)
        client.type("!")
        self.wait_field("Draft time entry!")

        loads = len(self.service.beacons("load"))
        client.focus(main)
        done = leave()
        self.question(client)
        answer(client, "Leave")
        if done:
            done()
        self.service.wait_load(path, after=loads)

    def test_menu_navigation_from_a_guarded_page_asks_natively(self):
        client, main = self.guarded()
        self.stay_then_leave(client, main, lambda: client.key("ctrl+2"), "/app/matters")

    def test_an_address_handed_by_another_program_asks_before_leaving_a_guarded_page(self):
        client, main = self.guarded()
        address = f"https://{APP_HOST}/app/matters/42"

        def hand_over():
            handed = subprocess.Popen([BIN, address], env=self.desktop.env())
            return lambda: self.assertEqual(handed.wait(30), 0)

        self.stay_then_leave(client, main, hand_over, "/app/matters/42")


class PlaceTest(ClientTest):
    def test_a_killed_client_comes_back_to_its_page_and_a_clean_quit_goes_home(self):
        client = self.started()
        loads = len(self.service.beacons("load"))
        client.focus()
        client.key("ctrl+2")
        self.service.wait_load("/app/matters", after=loads)
        wait_until(lambda: os.path.exists(place_file(self.desktop)) and
                   read_json(place_file(self.desktop)).get("address", "").endswith("/app/matters"),
                   20, "the place to be written")
        client.proc.kill()
        client.wait_exit()

        requests = len(self.service.page_requests())
        again = self.started("/app/matters")
        self.assertEqual(self.service.page_requests()[requests]["path"], "/app/matters")
        again.focus()
        again.key("ctrl+q")
        self.assertEqual(again.wait_exit(), 0)

        requests = len(self.service.page_requests())
        self.started("/app")
        self.assertEqual(self.service.page_requests()[requests]["path"], "/app")
