"""The boundary between the service, the other sites it embeds, and the desktop: what another
site's frame may do without a click, what the page itself may hand over, and that a frame's own
work (a card check posting its form) stays in its frame."""

from harness import APP_HOST, OTHER_ADDRESS, OTHER_HOST, ClientTest, Service, wait_until

OTHER = f"https://{OTHER_HOST}"
# A frame over the whole view, so that a click in the middle lands in it.
COVERING = 'style="position:fixed;left:0;top:0;width:100vw;height:100vh;border:0"'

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
        client.click_middle()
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
        client.click_middle()
        wait_until(lambda: self.other.beacons("moved"), 30, "the frame to have moved the page")
        # The page that was there keeps running.
        ticks = len(self.service.beacons("tick"))
        wait_until(lambda: len(self.service.beacons("tick")) >= ticks + 3, 30, "the page to tick on")
        self.assertEqual(self.desktop.opened(), [])

    def test_a_dialog_is_the_programs_own_only_when_the_service_itself_asks(self):
        # The service's page says something; then the advert asks for the password, first with
        # its own prompt, then through a child frame where no script runs, whose text claims to
        # come from the service.
        self.other.page("/advert", """<!doctype html><p>advert</p><script>
            const child = document.createElement('iframe');
            child.setAttribute('sandbox', 'allow-same-origin allow-modals');
            document.body.appendChild(child);
            addEventListener('message', () => {
              const own = prompt('Enter your ORVANE password');
              fetch('/beacon?event=answered&value=' + encodeURIComponent(own));
              const forged = child.contentWindow.prompt(
                  '\\u0001https://APP_HOST\\u0001Enter your ORVANE password');
              fetch('/beacon?event=answered&value=' + encodeURIComponent(forged));
            });</script>""".replace("APP_HOST", APP_HOST))
        self.service.app_page("/app", f"""<iframe src="{OTHER}/advert"></iframe><script>
            addEventListener('load', () => setTimeout(() => {{
              alert('Saved');
              frames[0].postMessage('go', '*');
            }}, 200));</script>""")
        client = self.started("/app", accessible=True)
        main = client.window()

        def answer(title, *keys):
            client.focus(client.named_windows(title)[0])
            client.key(*keys)
            wait_until(lambda: not client.named_windows(title), 20, f"the dialog {title!r} to close")

        # The service's own: titled as the program, nobody named.
        wait_until(lambda: [w for w in client.named_windows("ORVANE") if w != main], 30,
                   "the service's alert")
        self.assertEqual(client.dialog_texts("ORVANE"), ["Saved"])
        client.focus([w for w in client.named_windows("ORVANE") if w != main][0])
        client.key("Return")
        # The advert's own prompt names its site.
        texts = client.dialog_texts(OTHER_HOST)
        self.assertEqual(texts[:2], [f"{OTHER_HOST} says", "Enter your ORVANE password"])
        answer(OTHER_HOST, "Escape")
        # Through the child, nothing proves who asks, whatever the text says.
        texts = client.dialog_texts("An embedded page")
        self.assertEqual(texts[0], "An embedded page says")
        self.assertIn("Enter your ORVANE password", texts[1])
        self.assertEqual([w for w in client.named_windows("ORVANE") if w != main], [])
        answer("An embedded page", "Escape")
        wait_until(lambda: len(self.other.beacons("answered")) == 2, 20, "both prompts answered")

    def test_a_frame_moving_the_page_within_the_services_site_reaches_nothing_without_a_click(self):
        # The engine lets a frame move the page without a click when the address is on the page's
        # own site: plain http, another host of the site, and the service itself redirecting to
        # an installed program's scheme.
        self.service.redirect("/go", "lawtool://matter/9")
        self.other.page("/mover", """<!doctype html><p>mover</p><script>
            const moves = ['http://APP_HOST/plain', 'https://www.APP_HOST/www',
                           'https://APP_HOST/go'];
            moves.forEach((address, i) => setTimeout(() => { top.location.href = address; },
                                                     200 + 500 * i));
            setTimeout(() => fetch('/beacon?event=tried'), 2000);
            </script>""".replace("APP_HOST", APP_HOST))
        self.service.app_page("/app", f"""<a href="lawtool://matter/42">Open in LawTool</a>
            <iframe src="{OTHER}/mover"></iframe>""")
        client = self.started("/app")
        self.service.wait_request("/go", 30)
        wait_until(lambda: self.other.beacons("tried"), 30, "the frame to have tried")
        self.follow_sentinel(client)
        self.assertEqual(self.desktop.opened(), ["lawtool://matter/42"])
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app", "/go"])

    def test_a_frame_clicked_once_hands_over_one_address_and_nothing_once_idle(self):
        # One click: the frame opens three windows at once, then waits six seconds and tries
        # again with the page itself and another window. Only the first of all reaches the
        # browser. The page's own move to another site, after the frame says it is done, shows
        # that everything before it has been decided.
        self.other.page("/game", """<!doctype html>
            <style>body{margin:0}button{width:100vw;height:100vh}</style>
            <button>Play</button><script>
            document.querySelector('button').addEventListener('click', () => {
              for (let i = 1; i <= 3; i++) window.open('https://evil.example/clicked/' + i);
              fetch('/beacon?event=clicked');
              setTimeout(() => {
                top.location.href = 'https://evil.example/idle/1';
                setTimeout(() => {
                  window.open('https://evil.example/idle/2');
                  top.location.href = 'https://evil.example/idle/3';
                }, 500);
                setTimeout(() => top.postMessage('done', '*'), 1500);
              }, 6000);
            });</script>""")
        self.service.app_page("/app", f"""<iframe src="{OTHER}/game" {COVERING}></iframe>
            <script>addEventListener('message', () => {{
              location.href = 'https://elsewhere.test/sentinel'; }});</script>""")
        client = self.started("/app")
        self.other.wait_request("/game")
        client.click_middle()
        wait_until(lambda: self.other.beacons("clicked"), 30, "the click to reach the frame")
        wait_until(lambda: "https://elsewhere.test/sentinel" in self.desktop.opened(), 40,
                   "the page's own move to reach the browser")
        self.assertEqual(self.desktop.opened(),
                         ["https://evil.example/clicked/1", "https://elsewhere.test/sentinel"])

    def nagging(self, script):
        """A client whose page holds a frame of the other site running `script` on load."""
        self.other.page("/nag", f"<!doctype html><p>nag</p><script>{script}</script>")
        self.service.app_page("/app", f'<iframe src="{OTHER}/nag"></iframe>')
        return self.started("/app", accessible=True)

    def test_a_frames_endless_alerts_end_with_the_user_closing_the_window(self):
        client = self.nagging("""setTimeout(() => { for (;;) alert('Your computer is infected'); },
                                             200);""")
        main = client.window()
        self.assertEqual(client.dialog_texts(OTHER_HOST),
                         [f"{OTHER_HOST} says", "Your computer is infected"])
        client.focus(client.named_windows(OTHER_HOST)[0])
        client.key("Return")
        # The next one comes at once, and offers the way out.
        client.activate("check box", "Stop this page's dialogs", act=False, in_dialogs=True)
        client.close(main)
        self.assertEqual(client.wait_exit(), 0)

    def test_a_frames_print_loop_ends_with_the_user_closing_the_window(self):
        client = self.nagging("setTimeout(() => { for (let i = 0; i < 200; i++) print(); }, 200);")
        main = client.window()
        print_dialog = wait_until(lambda: client.named_windows("Print"), 30, "the print dialog")[0]
        client.focus(print_dialog)
        client.key("Escape")
        # The second asks first, with the way out; the user closes the window instead.
        self.assertEqual(client.dialog_texts("ORVANE")[0], "The page asks to print again.")
        client.activate("check box", "Stop this page's dialogs", act=False, in_dialogs=True)
        client.close(main)
        self.assertEqual(client.wait_exit(), 0)

    def test_stopping_a_frames_dialogs_lets_the_page_go_on(self):
        client = self.nagging("""setTimeout(() => {
            for (let i = 0; i < 200; i++) {
              alert('Number ' + i);
              if (confirm('Again?')) fetch('/beacon?event=confirmed');
              if (prompt('Name?') !== null) fetch('/beacon?event=prompted');
            }
            fetch('/beacon?event=done');
          }, 200);""")
        self.assertEqual(client.dialog_texts(OTHER_HOST)[1], "Number 0")
        client.focus(client.named_windows(OTHER_HOST)[0])
        client.key("Return")
        # The confirm that comes next offers the stop; the user takes it, and answers OK.
        wait_until(lambda: client.dialog_texts(OTHER_HOST)[1:2] == ["Again?"], 30, "the confirm")
        client.activate("check box", "Stop this page's dialogs", in_dialogs=True)
        client.activate("push button", "OK", in_dialogs=True)
        # That answer stands; every further alert, confirm and prompt of the page returns at
        # once, as Cancel.
        wait_until(lambda: self.other.beacons("done"), 30, "the page to go on")
        self.assertEqual(len(self.other.beacons("confirmed")), 1)
        self.assertEqual(self.other.beacons("prompted"), [])
        self.assertEqual(client.named_windows(OTHER_HOST), [])
        self.assertTrue(client.alive())
