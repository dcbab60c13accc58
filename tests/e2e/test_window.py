import subprocess

from harness import APP_URL, USER_AGENT, ClientTest, run, wait_until


class WindowTest(ClientTest):
    def test_first_request_is_the_app_with_the_desktop_user_agent(self):
        self.started("/app")
        first = self.service.page_requests()[0]
        self.assertEqual(first["path"], "/app")
        self.assertEqual(first["query"], "")
        self.assertEqual(first["user_agent"], USER_AGENT)
        loaded = self.service.beacons("load")[0]
        self.assertEqual(loaded["href"], APP_URL)

    def test_title_size_and_minimum_size(self):
        client = self.started()
        window = client.window()
        self.assertEqual(run("xdotool", "getwindowname", window).stdout.strip(), "ORVANE")
        self.assertEqual(client.geometry(window)[2:], (1440, 900))
        hints = run("xprop", "-id", window, "WM_NORMAL_HINTS").stdout
        self.assertIn("program specified minimum size: 1000 by 680", hints)
        # A user dragging it smaller stops at the minimum.
        run("xdotool", "windowsize", window, "400", "300")
        wait_until(lambda: client.geometry(window)[2:] == (1000, 680), 10, "the minimum size")

    def test_closing_the_window_ends_the_process_with_status_0(self):
        client = self.started()
        client.focus()
        client.key("alt+F4")
        self.assertEqual(client.wait_exit(), 0)

    def test_a_second_launch_brings_the_first_window_back(self):
        first = self.started()
        window = first.window()
        second = self.client()
        self.assertEqual(second.wait_exit(), 0)
        self.assertTrue(first.alive())
        self.assertEqual(first.windows(), [window])
        self.assertEqual(len([r for r in self.service.page_requests() if r["path"] == "/app"]), 1)

    def test_starts_when_the_session_bus_is_gone(self):
        client = self.client(start=False)
        client.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
        client.start()
        self.service.wait_load("/app")
        self.assertEqual(len(client.windows()), 1)
