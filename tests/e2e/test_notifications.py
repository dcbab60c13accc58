import os
import shutil
import subprocess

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
navigator.permissions.query({name: 'notifications'}).then((s) => beacon('query', s.state),
                                                         (e) => beacon('query', 'error ' + e));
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
        self.assertEqual(wait_until(lambda: self.service.beacons("query"), 20, "the query")[0]["data"],
                         "granted")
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


def open_files_with_recorder(desktop, types=("application/pdf", "inode/directory")):
    """Makes the recorder the default application for these file types too, so that what the
    client opens lands in the recorder's log as a file URI."""
    entry = os.path.join(desktop.data, "applications", "orvane-test-recorder.desktop")
    with open(entry) as f:
        text = f.read()
    with open(entry, "w") as f:
        f.write(text.replace("MimeType=", "MimeType=" + "".join(t + ";" for t in types)))
    with open(os.path.join(desktop.config, "mimeapps.list"), "a") as f:
        for t in types:
            f.write(f"{t}=orvane-test-recorder.desktop\n")


class DownloadNoticeTest(ClientTest):
    def setUp(self):
        super().setUp()
        self.service.page(FILE, SERVED, content_type="application/pdf",
                          headers={"Content-Disposition": 'attachment; filename="invoice.pdf"'})
        self.service.app_page("/app", f'<a href="{FILE}">invoice</a>')
        open_files_with_recorder(self.desktop)
        self.notifications = None

    def tearDown(self):
        if self.notifications:
            self.notifications.stop()
        super().tearDown()

    def to_link(self, client):
        client.focus()
        # From the page's first input, two fields on, to the link.
        client.key("Tab", "Tab")

    def download(self, client, name):
        client.key("Return")
        saved = os.path.join(self.desktop.downloads, name)

        def complete():
            try:
                with open(saved, "rb") as f:
                    return f.read() == SERVED
            except FileNotFoundError:
                return False
        wait_until(complete, 30, f"{name} to be saved")
        return saved

    def test_a_finished_download_is_announced_and_its_buttons_open_the_file_and_its_folder(self):
        self.notifications = NotificationServer(self.desktop)
        self.other = os.path.join(self.desktop.downloads, "engagement letter.pdf")
        with open(self.other, "wb") as f:
            f.write(b"%PDF-1.4 the user's own file\n")
        client = self.started()
        self.to_link(client)
        # A click on a button dismisses its notification, so each button gets a download of its own.
        for n, (name, button) in enumerate([("invoice.pdf", "Open"),
                                            ("invoice (1).pdf", "Show in Folder")], 1):
            with self.subTest(button=button):
                self.download(client, name)
                notice = self.notifications.wait_shown(n)[-1]
                self.assertEqual((notice["summary"], notice["body"]), ("Download finished", name))
                self.assertEqual(sorted(label for label in notice["actions"] if label),
                                 ["Open", "Show in Folder"])
                if n == 1:
                    # The buttons' actions are on the session bus, where any program may call them:
                    # they act only on files that a notification offered.
                    subprocess.run(["gdbus", "call", "--session", "--dest", "com.brevonco.orvane",
                                    "--object-path", "/com/brevonco/orvane", "--method",
                                    "org.gtk.Actions.Activate", "open-download",
                                    f"[<b'{self.other}'>]", "{}"],
                                   env=self.desktop.env(), check=True, capture_output=True,
                                   timeout=20)
                self.notifications.invoke(notice, notice["actions"][button])
                wait_until(lambda: len(self.desktop.opened()) == n, 20, f"{button} to act")
        # The recorder is given local files as paths.
        self.assertEqual(self.desktop.opened(),
                         [os.path.join(self.desktop.downloads, "invoice.pdf"),
                          self.desktop.downloads])

    def test_without_a_notification_service_downloads_complete_and_a_later_one_is_announced(self):
        client = self.started()
        self.to_link(client)
        self.download(client, "invoice.pdf")
        self.assertEqual(client.windows(), [client.window()])
        self.assertTrue(client.alive())
        # A notification service that starts later is used from then on.
        self.notifications = NotificationServer(self.desktop)
        self.download(client, "invoice (1).pdf")
        notice = self.notifications.wait_shown()[-1]
        self.assertEqual((notice["summary"], notice["body"]),
                         ("Download finished", "invoice (1).pdf"))

    def test_a_failed_download_is_announced_with_nothing_to_open(self):
        self.notifications = NotificationServer(self.desktop)
        gate = self.service.hold(FILE)
        client = self.started()
        client.focus()
        client.key("Tab", "Tab", "Return")
        self.service.wait_request(FILE)
        wait_until(lambda: os.listdir(self.desktop.downloads), 30, "the download to start")
        # The folder goes away while the file is coming in: it cannot be saved.
        shutil.rmtree(self.desktop.downloads)
        gate.set()
        notice = self.notifications.wait_shown()[-1]
        self.assertEqual((notice["summary"], notice["body"]),
                         ("Download failed", "invoice.pdf could not be downloaded."))
        self.assertEqual([label for label in notice["actions"] if label], [])
        self.assertEqual(self.desktop.opened(), [])
