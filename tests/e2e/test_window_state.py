import json
import os
import signal

from harness import ClientTest, ExtraDisplay, read_json, run, state_file, wait_until

FIELDS = {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
          "fullscreen"}
MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}

# A window of another label, in a state the program's window never has; it is only carried.
OTHER = {"width": 640, "height": 480, "x": -1280, "y": -20, "prev_x": -1300, "prev_y": 5,
         "maximized": True, "visible": False, "decorated": False, "fullscreen": True}

# Seconds to wait for the window manager and the client on a busy machine.
WAIT = 30

# Where the tests put the window: the frame's top-left corner and the inner size.
FRAME_AT = (200, 150)
SIZE = (1200, 800)


def record(x, y, width, height):
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": 0, "prev_y": 0,
            "maximized": False, "visible": True, "decorated": True, "fullscreen": False}


def placement(saved):
    return (saved["x"], saved["y"], saved["width"], saved["height"], saved["maximized"])


def frame_extents(window):
    """(left, right, top, bottom) of the frame the window manager draws around the window."""
    def read():
        out = run("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False).stdout
        return out.split("=", 1)[1] if "=" in out else None
    return tuple(int(v) for v in wait_until(read, WAIT, "the window's frame").split(","))


def wm_state(window):
    out = run("xprop", "-id", window, "_NET_WM_STATE", check=False).stdout
    return {atom.strip() for atom in out.split("=", 1)[-1].split(",")} if "=" in out else set()


def set_maximized(window, on):
    run("wmctrl", "-i", "-r", window, "-b",
        ("add" if on else "remove") + ",maximized_vert,maximized_horz")
    wait_until(lambda: (MAXIMIZED <= wm_state(window)) == on, WAIT,
               "the window to be " + ("maximised" if on else "restored"))


class WindowStateTest(ClientTest):
    def seed(self, content):
        """Leaves `content` (text, or records to write as JSON) as the remembered state."""
        path = state_file(self.desktop)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))

    def close(self, client):
        client.focus()
        client.key("alt+F4")
        self.assertEqual(client.wait_exit(), 0)

    def wait_geometry(self, client, geometry):
        window = client.window()
        wait_until(lambda: client.geometry(window) == geometry, WAIT, f"the window at {geometry}")

    def place(self, client):
        """Moves and resizes the window as a user would; returns where its client area ends up."""
        window = client.window()
        run("xdotool", "windowmove", window, *map(str, FRAME_AT))
        run("xdotool", "windowsize", window, *map(str, SIZE))
        left, _, top, _ = frame_extents(window)
        # The state file holds the frame's corner; X reports the client area inside it.
        placed = (FRAME_AT[0] + left, FRAME_AT[1] + top) + SIZE
        self.wait_geometry(client, placed)
        return placed

    def test_moved_and_resized_window_opens_where_it_was_left(self):
        self.seed({"other": OTHER})
        client = self.started()
        placed = self.place(client)
        self.close(client)
        self.assertEqual(placement(read_json(state_file(self.desktop))["main"]),
                         FRAME_AT + SIZE + (False,))

        client = self.started()
        self.wait_geometry(client, placed)
        self.close(client)
        saved = read_json(state_file(self.desktop))
        self.assertEqual(placement(saved["main"]), FRAME_AT + SIZE + (False,))
        self.assertEqual(saved["other"], OTHER)

    def test_maximised_window_opens_maximised_and_restores_to_its_place(self):
        client = self.started()
        placed = self.place(client)
        window = client.window()
        # A user toggling it a few times: the frame's place is remembered from before each.
        for _ in range(2):
            set_maximized(window, True)
            set_maximized(window, False)
            self.wait_geometry(client, placed)
        set_maximized(window, True)
        self.close(client)
        saved = read_json(state_file(self.desktop))["main"]
        self.assertTrue(saved["maximized"])
        self.assertEqual((saved["prev_x"], saved["prev_y"], saved["width"], saved["height"]),
                         FRAME_AT + SIZE)

        client = self.started()
        window = client.window()
        wait_until(lambda: MAXIMIZED <= wm_state(window), WAIT, "the window to open maximised")
        set_maximized(window, False)
        self.wait_geometry(client, placed)
        self.close(client)
        self.assertEqual(placement(read_json(state_file(self.desktop))["main"]),
                         FRAME_AT + SIZE + (False,))

    def test_maximised_through_two_runs_restores_to_where_it_was_placed(self):
        # Which configure and state events arrive first after a restore varies from run to
        # run; several rounds give a misordering the chance to show.
        for round in range(3):
            with self.subTest(round=round):
                # A client left running by a failed round would take the next start's launch.
                for c in self.clients:
                    c.stop()
                if os.path.exists(state_file(self.desktop)):
                    os.remove(state_file(self.desktop))
                client = self.started()
                placed = self.place(client)
                set_maximized(client.window(), True)
                self.close(client)

                client = self.started()
                window = client.window()
                wait_until(lambda: MAXIMIZED <= wm_state(window), WAIT, "the window maximised")
                self.close(client)

                client = self.started()
                window = client.window()
                wait_until(lambda: MAXIMIZED <= wm_state(window), WAIT, "the window maximised")
                set_maximized(window, False)
                self.wait_geometry(client, placed)
                self.close(client)
                self.assertEqual(placement(read_json(state_file(self.desktop))["main"]),
                                 FRAME_AT + SIZE + (False,))

    def test_full_screen_that_a_page_asked_for_is_left_with_esc_and_never_remembered(self):
        self.service.app_page("/app", """<script>
addEventListener('keydown', e => {
  if (e.key === 'f') document.documentElement.requestFullscreen();
});
document.addEventListener('fullscreenchange',
  () => beacon('fullscreen', document.fullscreenElement ? 'on' : 'off'));
</script>""")
        client = self.started()
        placed = self.place(client)
        window = client.window()
        full = "_NET_WM_STATE_FULLSCREEN"

        def page_goes(state):
            seen = len(self.service.beacons("fullscreen"))
            client.focus()
            client.key("Escape" if state == "off" else "f")
            wait_until(lambda: [b["data"] for b in self.service.beacons("fullscreen")[seen:]]
                       == [state], WAIT, f"the page's full screen {state}")
            wait_until(lambda: (full in wm_state(window)) == (state == "on"), WAIT,
                       f"the window's full screen {state}")

        # Twice: the second time the window comes back from full screen as the first time.
        for _ in range(2):
            page_goes("on")
            page_goes("off")
            self.wait_geometry(client, placed)
        self.close(client)
        saved = read_json(state_file(self.desktop))["main"]
        self.assertEqual(placement(saved), FRAME_AT + SIZE + (False,))
        self.assertFalse(saved["fullscreen"])

        # Closed while the page is full screen, at once: still the user's window that is kept.
        client = self.started()
        window = client.window()
        self.wait_geometry(client, placed)
        self.assertNotIn(full, wm_state(window))
        page_goes("on")
        self.close(client)
        saved = read_json(state_file(self.desktop))["main"]
        self.assertEqual(placement(saved), FRAME_AT + SIZE + (False,))
        self.assertFalse(saved["fullscreen"])

    def test_a_place_on_no_connected_monitor_is_left_to_the_window_manager(self):
        # As when the monitor it was on has been unplugged: right of, and left of, the screen.
        for x in (5000, -3000):
            with self.subTest(x=x):
                self.seed({"main": record(x, 100, 1100, 700)})
                client = self.started()
                window = client.window()
                wait_until(lambda: client.geometry(window)[2:] == (1100, 700), WAIT,
                           "the remembered size")
                left, top = client.geometry(window)[:2]
                self.assertTrue(0 <= left < 1920 and 0 <= top < 1080, (left, top))
                self.close(client)
                saved = read_json(state_file(self.desktop))["main"]
                self.assertTrue(0 <= saved["x"] < 1920, saved)
                self.assertEqual((saved["width"], saved["height"]), (1100, 700))

    def test_the_file_holds_physical_pixels_at_any_scale(self):
        # A screen on which the minimum size at a scale of 2 (2000x1360 pixels) fits.
        screen = ExtraDisplay("2560x1800")
        self.addCleanup(screen.close)
        runs = (({"GDK_SCALE": "2"}, (2200, 1400), None),
                ({"GDK_SCALE": "2"}, (2200, 1400), (2400, 1500)),
                ({"GDK_SCALE": "1"}, (2400, 1500), None))
        self.seed({"main": record(100, 100, 2200, 1400)})  # as written at a scale of 1
        for scale, opens, resize in runs:
            with self.subTest(scale=scale, resize=resize):
                client = self.started(extra_env=scale)
                window = client.window()
                wait_until(lambda: client.geometry(window)[2:] == opens, WAIT, f"{opens}")
                if resize:
                    run("xdotool", "windowsize", window, *map(str, resize))
                    wait_until(lambda: client.geometry(window)[2:] == resize, WAIT, f"{resize}")
                self.close(client)
                saved = read_json(state_file(self.desktop))["main"]
                self.assertEqual((saved["x"], saved["y"]), (100, 100))
                self.assertEqual((saved["width"], saved["height"]), resize or opens)

    def test_decorations_drawn_by_the_program_are_not_counted_in_its_size(self):
        # The X window holds the title bar and the shadow as well as the content; the file holds
        # the content's size, as under a window manager's frame, and a restart gives it back.
        screen = ExtraDisplay("1920x1080", metacity=True)
        self.addCleanup(screen.close)
        csd = {"GTK_CSD": "1"}
        self.seed({"main": record(*FRAME_AT, *SIZE)})
        client = self.started(extra_env=csd)
        window = client.window()
        wait_until(lambda: "_GTK_FRAME_EXTENTS(CARDINAL)" in run(
            "xprop", "-id", window, "_GTK_FRAME_EXTENTS", check=False).stdout, WAIT,
                   "decorations drawn by the program")
        _, _, width, height = client.geometry(window)
        run("xdotool", "windowsize", window, str(width + 100), str(height + 60))
        resized = wait_until(lambda: (lambda g: g if g[2:] == (width + 100, height + 60) else None)(
            client.geometry(window)), WAIT, "the resized window")
        set_maximized(window, True)
        self.close(client)
        saved = read_json(state_file(self.desktop))["main"]
        self.assertTrue(saved["maximized"])
        self.assertEqual((saved["width"], saved["height"]), (SIZE[0] + 100, SIZE[1] + 60))

        client = self.started(extra_env=csd)
        window = client.window()
        wait_until(lambda: MAXIMIZED <= wm_state(window), WAIT, "the window to open maximised")
        set_maximized(window, False)
        self.wait_geometry(client, resized)
        self.close(client)
        again = read_json(state_file(self.desktop))["main"]
        self.assertEqual(placement(again), (saved["prev_x"], saved["prev_y"]) +
                         (SIZE[0] + 100, SIZE[1] + 60, False))

    def test_a_window_larger_than_the_screen_is_clamped_to_it(self):
        # At a scale of 2 this screen is 960x540 logical pixels: smaller than the default size,
        # the least size, and a record written at a scale of 1 on a larger screen.
        screen = ExtraDisplay("1920x1080")
        self.addCleanup(screen.close)

        def frame_on_screen(client, window):
            x, y, width, height = client.geometry(window)
            left, right, top, bottom = frame_extents(window)
            inside = (x - left >= 0 and y - top >= 0 and x + width + right <= 1920
                      and y + height + bottom <= 1080)
            return (width, height) if inside else None

        for name, seeded in (("no record", None), ("a larger record", record(0, 0, 2400, 1500))):
            with self.subTest(name):
                if seeded:
                    self.seed({"main": seeded})
                client = self.started(extra_env={"GDK_SCALE": "2"})
                window = client.window()
                size = wait_until(lambda: frame_on_screen(client, window), WAIT,
                                  "the whole frame on the screen")
                self.close(client)
                saved = read_json(state_file(self.desktop))["main"]
                self.assertEqual((saved["width"], saved["height"]), size)

    def test_unreadable_state_opens_the_default_size_and_is_replaced(self):
        missing_field = {"main": {k: v for k, v in record(300, 200, 1100, 700).items()
                                  if k != "fullscreen"}}
        for name, content in (("cut short", "{"),
                              ("a record without a field", missing_field),
                              ("text after the object",
                               json.dumps({"main": record(300, 200, 1100, 700)}) + " x")):
            with self.subTest(name):
                self.seed(content)
                client = self.started()
                window = client.window()
                wait_until(lambda: client.geometry(window)[2:] == (1440, 900), WAIT,
                           "the default size")
                self.close(client)
                saved = read_json(state_file(self.desktop))
                self.assertEqual(set(saved), {"main"})
                self.assertEqual(set(saved["main"]), FIELDS)
                self.assertEqual((saved["main"]["width"], saved["main"]["height"]), (1440, 900))

    def test_a_killed_client_leaves_the_file_as_it_was(self):
        self.seed({"main": record(300, 200, 1100, 700), "other": OTHER})
        with open(state_file(self.desktop), "rb") as f:
            before = f.read()
        client = self.started()
        window = client.window()
        left, _, top, _ = frame_extents(window)
        self.wait_geometry(client, (300 + left, 200 + top, 1100, 700))
        self.place(client)
        client.proc.send_signal(signal.SIGKILL)
        self.assertEqual(client.wait_exit(), -signal.SIGKILL)
        folder = os.path.dirname(state_file(self.desktop))
        # The page's place lives beside the state file (test_close); nothing else may be left.
        self.assertEqual([n for n in os.listdir(folder) if n != ".place.json"],
                         [os.path.basename(state_file(self.desktop))])
        with open(state_file(self.desktop), "rb") as f:
            self.assertEqual(f.read(), before)
