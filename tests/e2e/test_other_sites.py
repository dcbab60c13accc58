"""The boundary between the service, the other sites it embeds, and the desktop: what another
site's frame may do without a click, what the page itself may hand over, and that a frame's own
work (a card check posting its form) stays in its frame."""

from harness import OTHER_ADDRESS, OTHER_HOST, ClientTest, Service, wait_until

OTHER = f"https://{OTHER_HOST}"

# Everything an embed could try on its own to reach the desktop, then a word that it has tried.
UNCLICKED_WIDGET = f"""<!doctype html><p>widget</p><script>
window.open('{OTHER}/popup');
window.open('mailto:widget@example.com');
setTimeout(() => {{ location.href = 'lawtool://matter/1?from=frame'; }}, 100);
setTimeout(() => {{ location.href = 'mailto:widget@example.com'; }}, 300);
setTimeout(() => {{ try {{ top.location = '{OTHER}/top'; }} catch (e) {{}} }}, 500);
setTimeout(() => fetch('/beacon?event=tried'), 800);
</script>"""

# A card check: the provider's page in a frame over the whole view, one big button.
CARD_CHECK = """<!doctype html><style>body{margin:0}button{width:100vw;height:100vh}</style>
<form method="post" action="/3ds/verify"><input type="hidden" name="code" value="123456">
<button>Verify</button></form>"""


class OtherSitesTest(ClientTest):
    def setUp(self):
        super().setUp()
        self.other = Service(address=OTHER_ADDRESS).start()
        self.addCleanup(self.other.stop)

    def other_paths(self):
        return [r["path"] for r in self.other.page_requests()]

    def follow_sentinel(self, client):
        """A click on the page's own link to an installed program: the one hand-off that must
        happen. Whatever was handed over before it has reached the recorder by then."""
        client.focus()
        # The page focuses its first input; a Tab reaches the second, the next the link.
        client.key("Tab", "Tab", "Return")
        wait_until(lambda: "lawtool://matter/42" in self.desktop.opened(), 30,
                   "the clicked link to reach its program")

    def test_a_frame_nobody_clicked_launches_nothing(self):
        self.other.page("/widget", UNCLICKED_WIDGET)
        self.service.app_page("/app", f"""<a href="lawtool://matter/42">Open in LawTool</a>
            <iframe src="{OTHER}/widget"></iframe>""")
        client = self.started("/app")
        wait_until(lambda: self.other.beacons("tried"), 30, "the frame to have tried")
        self.follow_sentinel(client)
        self.assertEqual(self.desktop.opened(), ["lawtool://matter/42"])
        self.assertEqual(self.other_paths(), ["/widget"])
        self.assertEqual(len(client.windows()), 1)

    def test_the_pages_own_move_to_another_site_reaches_only_the_browser(self):
        # The page sends the user to sign in elsewhere, then a script loop opens window after
        # window: the first few go to the browser, the rest are dropped, and the other site
        # itself never hears of any of them.
        self.service.app_page("/app", f"""<a href="lawtool://matter/42">Open in LawTool</a>
            <script>addEventListener('load', () => setTimeout(() => {{
              location.href = '{OTHER}/sign-in?next=%2Fapp';
              setTimeout(() => {{
                for (let i = 0; i < 8; i++) window.open('{OTHER}/report/' + i);
                beacon('looped');
              }}, 300);
            }}, 200));</script>""")
        client = self.started("/app")
        wait_until(lambda: self.service.beacons("looped"), 30, "the page to have looped")
        self.follow_sentinel(client)
        opened = self.desktop.opened()
        self.assertEqual(opened[-1], "lawtool://matter/42")
        self.assertIn(f"{OTHER}/sign-in?next=%2Fapp", opened)
        self.assertEqual(len(opened) - 1, 3, opened)
        self.assertEqual(self.other.log(), [])
        # The page that asked is still the one in the window.
        self.assertTrue(all(b["href"].endswith("/app") for b in self.service.beacons()))

    def test_a_frames_form_posted_by_a_click_reaches_its_site_inside_the_frame(self):
        self.other.page("/3ds", CARD_CHECK)
        self.service.app_page("/app", f"""<iframe src="{OTHER}/3ds"
            style="position:fixed;left:0;top:0;width:100vw;height:100vh;border:0"></iframe>""")
        client = self.started("/app")
        self.other.wait_request("/3ds")
        window = client.focus()
        x, y, width, height = client.geometry(window)
        client.click(x + width // 2, y + height // 2)
        post = self.other.wait_request("/3ds/verify", 30)
        self.assertEqual((post["method"], post["dest"], post["body"]), ("POST", "iframe", "code=123456"))
        # The provider's answer shows in its frame, under the service's page.
        self.other.wait_load("/3ds/verify", 30)
        self.assertEqual(self.desktop.opened(), [])
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app"])

    def test_a_blob_of_another_site_never_becomes_the_page(self):
        # Clicked once, the frame may move the page (the engine allows it after a click); what it
        # moves it to is its own blob, which must not stay as a page without an address bar.
        self.other.page("/takeover", """<!doctype html>
            <style>body{margin:0}button{width:100vw;height:100vh}</style><button>Continue</button>
            <script>document.querySelector('button').addEventListener('click', () => {
              top.location = URL.createObjectURL(new Blob(['<h1>Sign in to ORVANE</h1>'],
                                                          {type: 'text/html'}));
              fetch('/beacon?event=moved');
            });</script>""")
        self.service.app_page("/app", f"""<iframe src="{OTHER}/takeover"
            style="position:fixed;left:0;top:0;width:100vw;height:100vh;border:0"></iframe>
            <script>setInterval(() => beacon('tick'), 300);</script>""")
        client = self.started("/app")
        self.other.wait_request("/takeover")
        window = client.focus()
        x, y, width, height = client.geometry(window)
        client.click(x + width // 2, y + height // 2)
        wait_until(lambda: self.other.beacons("moved"), 30, "the frame to have moved the page")
        # The page that was there keeps running.
        ticks = len(self.service.beacons("tick"))
        wait_until(lambda: len(self.service.beacons("tick")) >= ticks + 3, 30, "the page to tick on")
        self.assertEqual(self.desktop.opened(), [])
