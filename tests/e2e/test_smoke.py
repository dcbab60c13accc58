"""What must hold on every desktop the client meets. These tests use no X tools: they run under
Xvfb with the others, and on their own under a headless Wayland compositor
(`run.sh BUILD --wayland test_smoke`). The window is closed from its menu through the
accessibility bus, and the page reports the size of the view it is shown in."""

import json
import os

from harness import USER_AGENT, WAYLAND_SOCKET, ClientTest, read_json, state_file

# The page's width in a maximised window: the screen's, on both displays.
SCREEN_WIDTH = 1920


def record(x, y, width, height, maximized=False, prev=(0, 0)):
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": prev[0],
            "prev_y": prev[1], "maximized": maximized, "visible": True, "decorated": True,
            "fullscreen": False}


class SmokeTest(ClientTest):
    def seed(self, records):
        path = state_file(self.desktop)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            json.dump(records, f)

    def open(self):
        """A client on the service page; the page's width as it reported it on load."""
        loads = len(self.service.beacons("load"))
        client = self.started(accessible=True)
        width = int(self.service.beacons("load")[loads]["data"].split("x")[0])
        return client, width

    def close(self, client):
        client.activate("menu item", "Close")
        self.assertEqual(client.wait_exit(), 0)

    def test_opens_the_service_and_closes_with_status_0(self):
        client, width = self.open()
        first = self.service.page_requests()[0]
        self.assertEqual((first["path"], first["user_agent"]), ("/app", USER_AGENT))
        self.assertEqual(width, 1440)
        self.close(client)
        saved = read_json(state_file(self.desktop))["main"]
        self.assertEqual((saved["width"], saved["height"], saved["maximized"]), (1440, 900, False))
        if WAYLAND_SOCKET:
            # The compositor never says where the window is; nothing is made up.
            self.assertEqual((saved["x"], saved["y"]), (0, 0))

    def test_remembered_size_and_maximised_state_come_back(self):
        # Where the window is, X11 knows and Wayland keeps to itself: either way the place the
        # record holds is the one written back.
        for remembered, width in ((record(300, 200, 1200, 800), 1200),
                                  (record(0, 0, 1200, 800, True, (300, 200)), SCREEN_WIDTH)):
            with self.subTest(maximized=remembered["maximized"]):
                self.seed({"main": remembered})
                client, shown = self.open()
                self.assertEqual(shown, width)
                self.close(client)
                self.assertEqual(read_json(state_file(self.desktop))["main"], remembered)


class OfflineSmokeTest(ClientTest):
    service_up = False

    def test_the_offline_page_tries_again(self):
        client = self.client(accessible=True)
        client.activate("push button", "Try again", act=False)
        self.service.start()
        client.activate("push button", "Try again")
        self.service.wait_load("/app")
        client.activate("menu item", "Close")
        self.assertEqual(client.wait_exit(), 0)
