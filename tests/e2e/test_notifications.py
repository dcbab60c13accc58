import os
import shutil
import urllib.parse

from harness import APP_HOST, ClientTest, Service, run, wait_until
from notification_server import NotificationServer

FILE = "/files/invoice.pdf"
SERVED = b"%PDF-1.4 an invoice from the service\n" * 1000
# Another origin: the service's host on another port.
FRAME_PORT = 8443
FRAME_ORIGIN = f"https://{APP_HOST}:{FRAME_PORT}"

# The page shows a notification once it is told to; a click on it is reported back.
NOTIFYING_PAGE = """<script>
addEventListener('load', () => beacon('permission', Notification.permission));
function notify(title) {
  const n = new Notification(title, {body: 'Smith v Jones: 14 May, 10:00'});
  n.onshow = () => beacon('shown', title);
  n.onerror = () => beacon('refused', title);
  n.onclick = () => beacon('clicked', title);
}
</script>"""

# Asks for permission and tries to notify, reporting to its own service; then tells the page.
FRAME = """<!doctype html><script>
function report(event, data) { fetch('/beacon?event=' + event + '&data=' + data); }
report('permission', Notification.permission);
Notification.requestPermission().then((answer) => {
  report('asked', answer);
  const n = new Notification('from the frame');
  n.onshow = () => report('shown', '');
  n.onerror = () => { report('refused', ''); parent.postMessage('done', '*'); };
  setTimeout(() => parent.postMessage('done', '*'), 500);
});
</script>"""


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


class NotificationTest(ClientTest):
    def setUp(self):
        super().setUp()
        self.notifications = None

    def tearDown(self):
        if self.notifications:
            self.notifications.stop()
        super().tearDown()

    def start_notifications(self):
        self.notifications = NotificationServer(self.desktop)
        return self.notifications

    def test_the_service_notifies_and_a_click_brings_its_window_back_and_tells_the_page(self):
        server = self.start_notifications()
        # Something happens at the service while the user is elsewhere: the page hears of it
        # through a request that the test lets finish.
        news = self.service.hold("/app/events")
        self.service.page("/app/events", "hearing moved", content_type="text/plain")
        self.service.app_page("/app", NOTIFYING_PAGE + """<script>
            fetch('/app/events').then((r) => r.text()).then(() => notify('Hearing moved'));
            </script>""")
        client = self.started()
        self.assertEqual(self.service.beacons("permission")[0]["data"], "granted")
        window = client.window()
        client.focus()
        run("xdotool", "windowminimize", "--sync", window)
        wait_until(lambda: not client.windows(), 20, "the window to be minimised")

        news.set()
        shown = server.wait_shown()[-1]
        self.assertEqual((shown["summary"], shown["body"]),
                         ("Hearing moved", "Smith v Jones: 14 May, 10:00"))
        self.assertEqual(shown["hints"].get("desktop-entry"), "com.brevonco.orvane")
        self.assertIn("default", shown["actions"].values())
        self.assertEqual(self.service.beacons("clicked"), [])

        server.invoke(shown, "default")
        wait_until(lambda: self.service.beacons("clicked"), 20, "the page to hear of the click")
        wait_until(lambda: client.windows() == [window], 20, "the window to come back")
        wait_until(lambda: run("xdotool", "getactivewindow", check=False).stdout.strip() == window,
                   20, "the window to be in front")

    def test_other_origins_may_not_notify_even_inside_the_service_page(self):
        server = self.start_notifications()
        frames = Service(port=FRAME_PORT).start()
        self.addCleanup(frames.stop)
        frames.page("/frame", FRAME)
        self.service.app_page("/app", NOTIFYING_PAGE + f"""
            <iframe src="{FRAME_ORIGIN}/frame"></iframe>
            <script>addEventListener('message', () => notify('from the page'));</script>""")
        self.started()
        wait_until(lambda: [b for b in frames.beacons("asked")], 30, "the frame to ask")
        shown = server.wait_shown()
        wait_until(lambda: self.service.beacons("shown"), 20, "the page's notification")
        self.assertEqual([n["summary"] for n in server.shown()], ["from the page"])
        self.assertEqual(frames.beacons("asked")[0]["data"], "denied")
        self.assertEqual(frames.beacons("shown"), [])
        self.assertEqual(len(shown), 1)
