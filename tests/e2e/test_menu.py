from harness import APP_HOST, APP_URL, ClientTest, accessible_nodes, run, wait_until


def width(beacon):
    return int(beacon["data"].split("x")[0])


# The fields report every change of their value, so the test reads what the user edited.
FIELDS = """<script>
for (const id of ['a', 'b'])
  document.getElementById(id).addEventListener('input',
                                               e => beacon('input', id + '=' + e.target.value));
</script>"""


class MenuTest(ClientTest):
    """The menu as a user drives it: shortcuts typed while a text field of the page has the focus,
    and the menu bar opened with F10 and walked with the arrow keys."""

    def press_and_wait_load(self, client, keys, path):
        seen = len(self.service.beacons("load"))
        client.key(*keys)
        self.service.wait_load(path, after=seen)

    def test_shortcuts_open_their_pages_and_reload_the_current_one(self):
        client = self.started()
        client.focus()
        steps = [("ctrl+2", "/app/matters"), ("ctrl+3", "/app/vault"), ("ctrl+4", "/app/calendar"),
                 ("ctrl+5", "/app/billing"), ("ctrl+6", "/app/assistant"), ("ctrl+1", "/app"),
                 ("ctrl+n", "/app/matters/new"), ("ctrl+shift+n", "/app/billing/new"),
                 ("ctrl+u", "/app/vault"), ("ctrl+comma", "/app/settings"),
                 ("ctrl+r", "/app/settings")]
        for key, path in steps:
            with self.subTest(key=key):
                self.press_and_wait_load(client, [key], path)
        self.assertEqual([r["path"] for r in self.service.page_requests()],
                         ["/app"] + [path for _, path in steps])

    def test_zoom_in_out_and_actual_size_stay_between_60_and_200_percent(self):
        client = self.started()
        client.focus()

        def zoom(keys, expected):
            seen = len(self.service.beacons("resize"))
            client.key(*keys)
            wait_until(lambda: any(abs(width(b) - expected) <= 1
                                   for b in self.service.beacons("resize")[seen:]),
                       20, f"the page to be {expected} px wide")

        zoom(["ctrl+equal"], 1440 / 1.1)
        zoom(["ctrl+minus"], 1440)
        zoom(["ctrl+minus"], 1440 / 0.9)
        zoom(["ctrl+0"], 1440)
        # Twelve steps up stop at 200 %; one step down from there is 190 %, not 210 %.
        zoom(["ctrl+equal"] * 12, 1440 / 2.0)
        zoom(["ctrl+minus"], 1440 / 1.9)
        zoom(["ctrl+0"], 1440)
        # Eight steps down stop at 60 %; one step up from there is 70 %.
        zoom(["ctrl+minus"] * 8, 1440 / 0.6)
        zoom(["ctrl+equal"], 1440 / 0.7)

    def test_browser_items_open_the_default_browser_and_leave_the_window(self):
        client = self.started()
        client.focus()
        # F10 opens the first menu, "ORVANE"; Left wraps round to the last, "Help". Down
        # selects the menu's items from the top.
        steps = [(["Down", "Down"], f"https://{APP_HOST}/download"),
                 (["Left", "Down", "Down"], f"https://{APP_HOST}/legal"),
                 (["Left", "Down", "Down", "Down"], APP_URL)]
        for keys, url in steps:
            with self.subTest(url=url):
                seen = len(self.desktop.opened())
                client.key("F10", *keys, "Return")
                wait_until(lambda: self.desktop.opened()[seen:], 20, f"{url} to be opened")
                self.assertEqual(self.desktop.opened()[seen:], [url])
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app"])
        # "Help and Support" is a page of the service, shown in the window.
        self.press_and_wait_load(client, ["F10", "Left", "Down", "Return"], "/app/help")
        self.assertEqual(len(self.desktop.opened()), 3)
        self.assertEqual(client.windows(), [client.window()])

    def test_alt_and_a_menus_letter_open_that_menu(self):
        client = self.started()
        client.focus()
        # Alt+F opens File with its first item, New Matter, selected; Alt+G opens Go at Home.
        self.press_and_wait_load(client, ["alt+f", "Return"], "/app/matters/new")
        self.press_and_wait_load(client, ["alt+g", "Down", "Return"], "/app/matters")

    def test_hide_hides_the_window_and_hide_others_does_nothing(self):
        client = self.started()
        window = client.focus()
        # The disabled item's shortcut is typed first; the page that the next shortcut loads
        # shows that the keys were handled in turn.
        client.key("ctrl+alt+h")
        self.press_and_wait_load(client, ["ctrl+2"], "/app/matters")
        self.assertEqual(client.windows(), [window])

        client.key("ctrl+h")
        wait_until(lambda: not client.windows(), 20, "the window to be hidden")
        self.assertTrue(client.alive())
        # Starting the program again brings the hidden window back.
        self.assertEqual(self.client().wait_exit(timeout=30), 0)
        wait_until(lambda: client.windows() == [window], 20, "the window to be shown again")
        self.assertEqual([r["path"] for r in self.service.page_requests()],
                         ["/app", "/app/matters"])

    def test_copy_paste_undo_and_redo_in_the_page_text_fields(self):
        self.service.app_page("/app", FIELDS)
        client = self.started()
        client.focus()

        def field_becomes(value, *keys):
            seen = len(self.service.beacons("input"))
            client.key(*keys)
            wait_until(lambda: any(b["data"] == value
                                   for b in self.service.beacons("input")[seen:]),
                       20, f"the field to read {value!r}")

        text = "Smith v. Jones, 2024 #17"
        client.type(text)
        wait_until(lambda: any(b["data"] == "a=" + text for b in self.service.beacons("input")),
                   20, "the typed text")
        field_becomes("b=" + text, "ctrl+a", "ctrl+c", "Tab", "ctrl+v")
        field_becomes("b=", "ctrl+z")
        field_becomes("b=" + text, "ctrl+y")
        # Cut moves the edited text to the clipboard; pasting it replaces the selection.
        client.type(" draft")
        field_becomes("b=", "ctrl+a", "ctrl+x")
        field_becomes("a=" + text + " draft", "shift+Tab", "ctrl+a", "ctrl+v")

    def test_about_shows_name_version_and_copyright_and_escape_closes_it(self):
        client = self.client(accessible=True)
        self.service.wait_load("/app")
        main = client.focus()
        client.key("F10", "Down", "Return")
        dialog = wait_until(lambda: client.named_windows("About ORVANE"), 20, "the About dialog")[0]
        self.assertIn(f"window id # 0x{int(main):x}",
                      run("xprop", "-id", dialog, "WM_TRANSIENT_FOR").stdout)

        def about_alert():
            tree = client.accessible_tree()
            alerts = accessible_nodes(tree, "alert") if tree else []
            return alerts[0] if alerts else None

        alert = wait_until(about_alert, 30, "the About dialog's text", interval=0.5)
        texts = [n["text"] for n in accessible_nodes(alert, "label") if n["text"]]
        self.assertEqual(len(texts), 1, texts)
        lines = texts[0].split("\n")
        self.assertEqual(lines[:3], ["Name: ORVANE", "Version: 1.0.0", ""])
        self.assertRegex(lines[3], r"^Copyright © \d{4} Viride Zoruz Udararov, Inc\.$")
        self.assertEqual(lines[4:], [""], "each line ends with a line break")
        self.assertEqual([n["name"] for n in accessible_nodes(alert, "push button")], ["OK"])
        self.assertEqual(len(accessible_nodes(alert, "icon")), 1, "the information icon")

        client.focus(dialog)
        client.key("Escape")
        wait_until(lambda: not client.named_windows("About ORVANE"), 20, "the dialog to close")
        client.focus(main)
        self.press_and_wait_load(client, ["ctrl+2"], "/app/matters")
