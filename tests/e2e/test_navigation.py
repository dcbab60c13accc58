from urllib.parse import urlsplit

from harness import APP_HOST, ClientTest, Service, wait_until

# Plain links (no target) that a user follows with the keyboard; each must go to the default
# browser while the window stays on its page.
EXTERNAL_LINKS = [
    "https://elsewhere.test/x",
    f"http://{APP_HOST}/app",
    "mailto:someone@example.com",
    "tel:+15551234",
]

# Requests for a new window, made by a key the page listens for or by following a link with a
# target, and where each must end: loaded in the one window or opened in the default browser.
NEW_WINDOW_CASES = [
    ("script, another site", ["1"], "opened", "https://elsewhere.test/page"),
    ("link with a target, the service", ["Tab", "Tab", "Return"], "loaded", "/app/tasks"),
    ("script, the service", ["2"], "loaded", "/app/calendar"),
]

NEW_WINDOW_PAGE = """<a href="/app/tasks?x=1" target="_blank">tasks</a>
<script>
addEventListener('keydown', e => {
  const to = {'1': 'https://elsewhere.test/page', '2': '/app/calendar?y=2'}[e.key];
  if (to) { e.preventDefault(); window.open(to); }
});
</script>"""


class NavigationTest(ClientTest):
    def setUp(self):
        super().setUp()
        # The service's host on plain HTTP: a navigation that went there instead of to the
        # default browser would show up here.
        self.plain = Service(port=80, tls=False).start()
        self.addCleanup(self.plain.stop)

    def test_links_elsewhere_go_to_the_default_browser_and_the_page_stays(self):
        links = EXTERNAL_LINKS + ["/app/after"]
        self.service.app_page("/app", "".join(f'<a href="{u}">{u}</a> ' for u in links))
        client = self.started("/app")
        client.focus()
        # The page focuses its first input; a Tab reaches the second, each further Tab a link.
        client.key("Tab")
        for i, url in enumerate(EXTERNAL_LINKS):
            with self.subTest(url=url):
                client.key("Tab", "Return")
                wait_until(lambda: len(self.desktop.opened()) > i, 30, f"{url} to be opened")
                self.assertEqual(self.desktop.opened()[i], url)
        # The same page is still there: its last link, to the service, still follows.
        client.key("Tab", "Return")
        self.service.wait_load("/app/after", 30)
        self.assertEqual(self.desktop.opened(), EXTERNAL_LINKS)
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app", "/app/after"])
        self.assertEqual([urlsplit(b["href"]).path for b in self.service.beacons("load")],
                         ["/app", "/app/after"])
        self.assertEqual(self.plain.log(), [])

    def test_new_window_requests_never_open_a_second_window(self):
        for path in ("/app", "/app/tasks", "/app/calendar"):
            self.service.app_page(path, NEW_WINDOW_PAGE)
        client = self.started("/app")
        window = client.focus()
        opened = []
        for name, keys, outcome, where in NEW_WINDOW_CASES:
            with self.subTest(name):
                loads = len(self.service.beacons("load"))
                client.key(*keys)
                if outcome == "opened":
                    opened.append(where)
                    wait_until(lambda: len(self.desktop.opened()) >= len(opened), 30,
                               f"{where} to be opened")
                    self.assertEqual(self.desktop.opened(), opened)
                else:
                    self.service.wait_load(where, 30, after=loads)
                    request = [r for r in self.service.page_requests() if r["path"] == where][-1]
                    self.assertEqual(request["query"], "")
                self.assertEqual(client.windows(), [window])
        self.assertEqual(self.desktop.opened(), opened)
        self.assertEqual([r["path"] for r in self.service.page_requests()],
                         ["/app", "/app/tasks", "/app/calendar"])
        self.assertEqual([r["query"] for r in self.service.page_requests()], ["", "", ""])
        self.assertEqual(self.plain.log(), [])
