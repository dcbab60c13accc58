import socket
import time

from harness import ClientTest, Screenshot, wait_until

LIGHT = "fafaf8"
DARK = "0e1114"
BUTTON = "005032"


class OfflineTest(ClientTest):
    """The service cannot be reached at start: the window opens on the built-in offline page."""

    service_up = False

    def offline_page(self, client, background, timeout=30):
        """Waits until the window shows the offline page in `background`; returns the button's
        bounding box on the screen. A loading or blank view is white, and the splash page, the
        only other page with this background, has no button."""
        x, y, w, h = client.geometry(client.window(timeout))

        def shown():
            shot = Screenshot()
            # The lower left corner is the page's body, below the menu bar and the content.
            if shot.pixel(x + 20, y + h - 20) != background:
                return None
            return shot.find(BUTTON, (x + w // 4, y + h // 4, w // 2, h // 2))

        box = wait_until(shown, timeout, "the offline page", interval=0.2)
        # A real button, not a stray pixel of its colour: wider than tall, and of some size.
        self.assertGreater(box[2] - box[0], 40)
        self.assertGreater(box[3] - box[1], 15)
        self.assertGreater(box[2] - box[0], box[3] - box[1])
        return box

    def splash_page(self, client, timeout=30):
        x, y, w, h = client.geometry(client.window(timeout))

        def shown():
            shot = Screenshot()
            return (shot.pixel(x + 20, y + h - 20) == LIGHT
                    and not shot.find(BUTTON, (x + w // 4, y + h // 4, w // 2, h // 2)))

        wait_until(shown, timeout, "the splash page", interval=0.1)

    def test_a_refused_connection_opens_the_offline_page_and_try_again_loads_the_app(self):
        client = self.client()
        button = self.offline_page(client, LIGHT)

        self.service.start()
        client.click((button[0] + button[2]) // 2, (button[1] + button[3]) // 2)
        self.assertEqual(self.service.wait_request("/app")["query"], "")
        self.service.wait_load("/app")
        self.assertEqual(client.windows(), [client.window()])

    def test_a_dark_system_scheme_darkens_the_background_but_not_the_button(self):
        # WebKitGTK takes the page's preferred colour scheme from the GTK theme.
        client = self.client(extra_env={"GTK_THEME": "Adwaita:dark"})
        self.offline_page(client, DARK)

    def test_a_port_that_drops_connections_opens_the_offline_page_after_the_time_out(self):
        # A listener whose accept queue is full makes the kernel drop further connection
        # attempts without an answer, as a filtering firewall does.
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 443))
        listener.listen(0)
        fillers = []
        for _ in range(2):
            filler = socket.socket()
            self.addCleanup(filler.close)
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", 443))
            fillers.append(filler)
        probe = socket.socket()
        self.addCleanup(probe.close)
        probe.settimeout(1.5)
        with self.assertRaises(socket.timeout, msg="the port still answers"):
            probe.connect(("127.0.0.1", 443))

        started = time.monotonic()
        client = self.client()
        # The window opens while the check still waits, on the splash: the page's background
        # without a button (a blank or loading view is white).
        self.splash_page(client)
        # The offline page comes with the check's answer, when the connection attempt has timed
        # out (loosely: about 4 s).
        self.offline_page(client, LIGHT, timeout=40)
        self.assertGreater(time.monotonic() - started, 3.0)
