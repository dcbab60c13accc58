"""What the service's page may ask for: its notifications at once, the microphone, the camera and
the clipboard after the program's own question, which is remembered; nobody else anything."""

import json
import os
import subprocess

from harness import APP_HOST, SYSTEM_PYTHON, ClientTest, Service, wait_until
from test_close import alerts

FRAME_PORT = 8443
FRAME_ORIGIN = f"https://{APP_HOST}:{FRAME_PORT}"

# The page's left half asks for the microphone, its right half reads the clipboard; each tells
# the service what it got.
ASKING = """<style>button { position: fixed; top: 0; height: 100%; width: 50%; }</style>
<button id="mic" style="left: 0">Dictate</button><button id="paste" style="left: 50%">Paste</button>
<script>
async function report(event, asking) {
  try { beacon(event, 'ok ' + await asking()); } catch (e) { beacon(event, e.name); }
}
document.getElementById('mic').onclick = () => report('microphone', async () => {
  const stream = await navigator.mediaDevices.getUserMedia({audio: true});
  const tracks = stream.getAudioTracks().length;
  setTimeout(() => stream.getTracks().forEach((t) => t.stop()), 3000);
  return tracks;
});
document.getElementById('paste').onclick = () => report('clipboard',
                                                        () => navigator.clipboard.readText());
addEventListener('load', () => Notification.requestPermission().then(
  (answer) => beacon('notifications', answer)));
</script>"""

# A frame of another site that asks for everything the service may have, and more.
FRAME = """<!doctype html><body style="margin: 0"><button id="paste"
  style="width: 100%; height: 100vh">Paste</button><script>
function report(event, data) { fetch('/beacon?event=' + event + '&data=' + encodeURIComponent(data)); }
Notification.requestPermission().then((answer) => report('notifications', answer));
navigator.mediaDevices.getUserMedia({audio: true})
  .then(() => report('media', 'ok'), (e) => report('media', e.name));
navigator.geolocation.getCurrentPosition(() => report('geolocation', 'ok'),
                                         (e) => report('geolocation', 'denied'));
document.getElementById('paste').onclick = () => navigator.clipboard.readText()
  .then((text) => report('clipboard', 'ok ' + text), (e) => report('clipboard', e.name));
</script></body>"""

# Keeps text on the clipboard as another program does, until it is stopped.
CLIPBOARD_OWNER = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(sys.argv[1], -1)
clipboard.store()
print("ready", flush=True)
Gtk.main()
"""


class PermissionTest(ClientTest):
    def setUp(self):
        super().setUp()
        # A sound server with a silent microphone, as a desktop's session has: the engine asks
        # only when there is a device to capture from.
        self.sound = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-native-protocol-unix", "--load=module-null-source source_name=silence",
             "--load=module-null-sink sink_name=speakers"],
            env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_sound)
        env = self.desktop.env()
        wait_until(lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True)
                   .returncode == 0, 20, "the sound server")

    def stop_sound(self):
        self.sound.terminate()
        self.sound.wait(10)

    def asking_client(self):
        self.service.app_page("/app", ASKING)
        client = self.started(accessible=True)
        return client

    def click(self, client, side):
        x, y, w, h = client.geometry(client.focus(client.window()))
        client.click(x + (w // 4 if side == "left" else 3 * w // 4), y + h // 2)

    def question(self, client):
        def shown():
            return next((texts for texts, _ in alerts(client) or []), None)
        return wait_until(shown, 30, "the program's question", interval=0.5)

    def answer(self, event):
        return wait_until(lambda: self.service.beacons(event), 30, f"the page's {event}")[-1]["data"]

    def answers_file(self):
        return os.path.join(self.desktop.config, "com.brevonco.orvane", ".permissions.json")

    def answers(self):
        with open(self.answers_file()) as f:
            return json.load(f)

    def clipboard_holds(self, text):
        owner = subprocess.Popen([SYSTEM_PYTHON, "-c", CLIPBOARD_OWNER, text],
                                 env=self.desktop.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(owner.stdout.close)
        self.addCleanup(owner.wait, 10)
        self.addCleanup(owner.terminate)
        self.assertEqual(owner.stdout.readline().strip(), "ready")

    def ask(self, client, side, event, answer=None):
        """Clicks the page's button; with `answer`, waits for the program's question and gives
        that answer. What the page got, and the question's texts (None when there was none)."""
        seen = len(self.service.beacons(event))
        self.click(client, side)
        texts = None
        if answer:
            texts = self.question(client)
            self.assertEqual(sorted(b for _, buttons in alerts(client) for b in buttons),
                             ["Allow", "Don't Allow"])
            alerts(client, answer)
        got = wait_until(lambda: self.service.beacons(event)[seen:], 30,
                         f"the page's {event}")[0]["data"]
        if not answer:
            self.assertEqual(alerts(client), [], "no question was asked")
        return got, texts

    def test_the_service_is_granted_notifications_and_asks_once_for_the_microphone_and_clipboard(self):
        self.clipboard_holds("Smith v Jones, 14 May")
        client = self.asking_client()
        # Notification.permission said "granted" from the start; the request now says so too.
        self.assertEqual(self.answer("notifications"), "granted")

        got, texts = self.ask(client, "left", "microphone", "Allow")
        self.assertEqual(texts, ["ORVANE wants to use your microphone"])
        self.assertEqual(got, "ok 1")
        # The window says so while the page records, and no longer once it stops.
        wait_until(lambda: client.named_windows("ORVANE \u2014 using your microphone"), 20,
                   "the window to say the microphone is in use")
        wait_until(lambda: client.named_windows("ORVANE"), 20, "the title to be the program's")

        got, texts = self.ask(client, "right", "clipboard", "Allow")
        self.assertEqual(texts, ["ORVANE wants to read your clipboard"])
        self.assertEqual(got, "ok Smith v Jones, 14 May")
        self.assertEqual(self.answers(), {"microphone": "allow", "clipboard-read": "allow"})

        # The answers outlive the run: the next asks nothing and gets both.
        client.stop()
        client.wait_exit()
        client = self.started(accessible=True)
        self.assertEqual(self.ask(client, "left", "microphone")[0], "ok 1")
        self.assertEqual(self.ask(client, "right", "clipboard")[0], "ok Smith v Jones, 14 May")

    def test_dont_allow_is_the_default_is_remembered_and_reset_permissions_asks_again(self):
        self.clipboard_holds("privileged")
        client = self.asking_client()
        self.click(client, "left")
        self.question(client)
        # Return takes the default answer, which is the cautious one.
        client.key("Return")
        self.assertEqual(self.answer("microphone"), "NotAllowedError")
        self.assertEqual(self.ask(client, "left", "microphone")[0], "NotAllowedError")
        got, _ = self.ask(client, "right", "clipboard", "Don't Allow")
        self.assertNotIn("privileged", got)
        self.assertEqual(self.ask(client, "right", "clipboard")[0], got)

        client.activate("menu item", "Reset Permissions")
        wait_until(lambda: self.answers() == {}, 20, "the answers to be forgotten")
        got, texts = self.ask(client, "left", "microphone", "Allow")
        self.assertEqual((got, texts), ("ok 1", ["ORVANE wants to use your microphone"]))

    def test_a_broken_answers_file_asks_again_and_is_kept_beside_the_new_answers(self):
        os.makedirs(os.path.dirname(self.answers_file()), exist_ok=True)
        with open(self.answers_file(), "w") as f:
            f.write('{"microphone": "allow", "camera": ')
        client = self.asking_client()
        got, texts = self.ask(client, "left", "microphone", "Allow")
        self.assertEqual((got, texts), ("ok 1", ["ORVANE wants to use your microphone"]))
        self.assertEqual(self.answers(), {"microphone": "allow"})
        # What the file held is kept beside it, as it was.
        with open(self.answers_file() + ".unreadable") as f:
            self.assertEqual(f.read(), '{"microphone": "allow", "camera": ')

    def test_a_frame_of_another_site_is_refused_everything_without_a_question(self):
        # Even with the service's own answers given, and the page letting the frame ask.
        os.makedirs(os.path.dirname(self.answers_file()), exist_ok=True)
        with open(self.answers_file(), "w") as f:
            json.dump({"microphone": "allow", "camera": "allow", "clipboard-read": "allow"}, f)
        self.clipboard_holds("privileged")
        frames = Service(port=FRAME_PORT).start()
        self.addCleanup(frames.stop)
        frames.page("/frame", FRAME)
        self.service.app_page("/app", f"""<iframe src="{FRAME_ORIGIN}/frame"
            allow="microphone; camera; clipboard-read; geolocation; fullscreen"
            style="position: fixed; inset: 0; width: 100%; height: 100%; border: 0"></iframe>""")
        client = self.started(accessible=True)
        asked = wait_until(lambda: {b["event"]: b["data"] for b in frames.beacons()
                                    if b["event"] in ("notifications", "media", "geolocation")}
                           if len(frames.beacons()) >= 3 else None, 30, "the frame's requests")
        self.assertEqual(asked, {"notifications": "denied", "media": "NotAllowedError",
                                 "geolocation": "denied"})
        self.click(client, "left")
        got = wait_until(lambda: frames.beacons("clipboard"), 30, "the frame's paste")[0]["data"]
        self.assertNotIn("privileged", got)
        self.assertEqual(alerts(client), [], "no question was asked")
