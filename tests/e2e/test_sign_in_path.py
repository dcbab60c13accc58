"""What other sites on the sign-in path can and cannot do: signing in works from the very first
load, nothing there freezes the window's picture, holds up the way back, passes for the service
in the bar, or reaches the browser without a click; and a host the window sends away gets no
request from it first."""

import os

from harness import (APP_HOST, OTHER_ADDRESS, OTHER_HOST, WORK, ClientTest, Screenshot, Service,
                     host_bars, wait_until)
from notification_server import NotificationServer
from test_recovery import offline_look, wait_words
from test_sign_in import APP, FEDERATION, FEDERATION_HOST, IDP, IDP_HOST

LOOKALIKE_HOST = os.environ.get("ORVANE_LOOKALIKE_HOST", f"{APP_HOST}.secure-signin.test")
SESSION = "session=f1rst"
DASH = "\u2014"
BIG_BUTTON = "style='position:fixed;left:0;top:0;width:100vw;height:100vh'"
# Sent to sign in once only, so that home stays home when the user comes back.
ONCE_TO_LOGIN = """<script>addEventListener('load', () => setTimeout(() => {
  if (!sessionStorage.getItem('sent')) { sessionStorage.setItem('sent', '1'); location.href = '/login'; }
}, 200));</script>"""
# A page that keeps the user when it can: typed into, its beforeunload asks.
GUARDED = """<script>addEventListener('beforeunload', (e) => {
  beacon('beforeunload'); e.preventDefault(); e.returnValue = 'Your licence has expired'; });
</script>"""
GREEN = "00c000"
RED = "ff0000"
PDF = b"%PDF-1.4 " + b"x" * 4096
# A link with `download`, clicked by the frame's own script when it loads, or by the user's click
# anywhere in the frame when `on` is 'mousedown'.
PUSH = """<!doctype html><style>html,body{{margin:0;height:100%;background:#ff0000}}</style>
<a id="f" download href="{href}">file</a><script>
const go = () => {{ document.getElementById('f').click(); fetch('/beacon?event=pushed'); }};
{trigger}</script>"""


class SignInPathTest(ClientTest):
    def setUp(self):
        super().setUp()
        self.idp = self.server(IDP_HOST, "127.0.0.3")
        self.federation = self.server(FEDERATION_HOST, "127.0.0.4")
        # Answers for the other site and the look-alike host alike.
        self.other = Service(address=OTHER_ADDRESS).start()
        self.addCleanup(self.other.stop)

    def server(self, host, address):
        service = Service(address=address, certificate=(os.path.join(WORK, host + ".crt"),
                                                        os.path.join(WORK, host + ".key")))
        self.addCleanup(service.stop)
        return service.start()

    def dialogs(self, client):
        tree = client.accessible_tree() or {"children": []}
        return [w for w in tree["children"] if w["role"] in ("dialog", "alert")]

    def homes(self):
        return len([r for r in self.service.page_requests() if r["path"] == "/app"])

    def test_a_first_load_redirected_to_the_provider_signs_in(self):
        # The session has expired: the very first answer of the service is a bare redirect.
        self.service.redirect("/app", f"{IDP}/authorize?client_id=orvane")
        self.idp.app_page("/authorize", f"""<form method="post" action="/grant">
            <input type="hidden" name="user" value="alice"><button {BIG_BUTTON}>Sign in</button>
            </form>""")
        self.idp.redirect("/grant", f"{APP}/callback?code=c0de")
        self.service.page("/callback", "", content_type="text/plain", status=302,
                          headers={"Location": "/app/home",
                                   "Set-Cookie": f"{SESSION}; Secure; Path=/"})
        client = self.client(accessible=True)
        self.idp.wait_load("/authorize", 40)
        bars = wait_until(lambda: host_bars(client), 40, "the host bar")
        site = IDP_HOST.split(".", IDP_HOST.count(".") - 1)[-1]
        self.assertEqual(bars, [f"{site} {IDP_HOST} {DASH} encrypted connection"])
        client.click_middle()
        self.assertEqual(self.idp.wait_request("/grant", 30)["body"], "user=alice")
        self.service.wait_load("/app/home", 40)
        home = [r for r in self.service.page_requests() if r["path"] == "/app/home"]
        self.assertIn(SESSION, home[0]["cookie"])
        wait_until(lambda: host_bars(client) == [], 40, "the host bar to go")
        self.assertEqual(self.desktop.opened(), [])

    def test_a_first_load_redirected_to_an_unlisted_host_goes_to_the_browser_once(self):
        address = f"{FEDERATION}/adfs/ls?wa=signin1.0&ctx=s3cret"
        self.service.redirect("/app", address)
        client = self.client(accessible=True)
        wait_until(lambda: self.desktop.opened(), 40, "the address to reach the browser")
        # Not left blank on the splash: the offline page's look, saying what happened.
        offline_look(client)
        text = wait_words(client, "Your practice sent ORVANE to another site")
        self.assertIn("Try again", text)
        self.assertEqual(self.desktop.opened(), [address])
        # The host heard nothing of it from the window: the browser is where it is asked.
        self.assertEqual(self.federation.log(), [])

    def test_a_providers_bare_redirect_to_an_unlisted_host_reaches_it_only_in_the_browser(self):
        address = f"{FEDERATION}/landing?token=t0ken"
        self.service.app_page("/app", ONCE_TO_LOGIN)
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        self.idp.redirect("/authorize", address)
        self.started("/app")
        wait_until(lambda: address in self.desktop.opened(), 40, "the address to reach the browser")
        self.assertEqual(self.federation.log(), [])
        self.assertEqual(self.desktop.opened(), [address])

    def test_pointer_lock_is_refused_and_the_picture_follows_the_window(self):
        # Another site's frame over the whole service page, drawn as a fake screen of the
        # program's, takes the pointer at the first click.
        self.other.page("/lock", f"""<!doctype html><style>html,body{{margin:0;height:100%;
            background:#{RED}}}</style><h1>ORVANE &mdash; your licence has expired</h1>
            <script>
            const tell = (e) => fetch('/beacon?event=' + e);
            document.addEventListener('pointerlockchange', () =>
              tell(document.pointerLockElement ? 'locked' : 'unlocked'));
            document.addEventListener('pointerlockerror', () => tell('refused'));
            document.addEventListener('mousedown', () => {{
              tell('asked');
              const asked = document.body.requestPointerLock();
              if (asked && asked.catch) asked.catch(() => {{}});
            }});</script>""")
        self.service.app_page("/app", f"""<iframe src="https://{OTHER_HOST}/lock"
            style="position:fixed;left:0;top:0;width:100vw;height:100vh;border:0"></iframe>""")
        self.service.app_page("/app/calendar",
                              f"<style>html,body{{background:#{GREEN}}}</style>")
        client = self.started("/app")
        window = client.window()
        self.other.wait_request("/lock", 30)
        x, y, w, h = client.geometry(window)
        wait_until(lambda: Screenshot().pixel(x + w // 2, y + h // 2) == RED, 30,
                   "the frame to paint")
        client.click_middle()
        wait_until(lambda: self.other.beacons("refused"), 30, "the pointer lock to be refused")
        self.assertEqual(self.other.beacons("locked"), [])
        client.key("Escape", "ctrl+4")
        self.service.wait_load("/app/calendar", 30)
        # What the screen shows is the page the window is on.
        wait_until(lambda: Screenshot().pixel(x + w // 2, y + h // 2) == GREEN, 30,
                   "the calendar on screen")
        wait_until(lambda: Screenshot().pixel(x + w // 3, y + h - 30) == GREEN, 30,
                   "the whole picture to follow")

    def test_full_screen_on_another_sites_page_does_not_freeze_the_picture(self):
        self.other.page("/show", f"""<!doctype html><style>html,body{{margin:0;height:100%;
            background:#{RED}}}</style><script>
            document.addEventListener('fullscreenchange', () => fetch('/beacon?event=' +
              (document.fullscreenElement ? 'full' : 'window')));
            document.addEventListener('mousedown', () => document.documentElement.requestFullscreen());
            </script>""")
        self.service.app_page("/app", f"""<iframe src="https://{OTHER_HOST}/show" allowfullscreen
            style="position:fixed;left:0;top:0;width:100vw;height:100vh;border:0"></iframe>""")
        self.service.app_page("/app/calendar",
                              f"<style>html,body{{background:#{GREEN}}}</style>")
        client = self.started("/app")
        window = client.window()
        x, y, w, h = client.geometry(window)
        wait_until(lambda: Screenshot().pixel(x + w // 2, y + h // 2) == RED, 30,
                   "the frame to paint")
        client.click_middle()
        wait_until(lambda: self.other.beacons("full"), 30, "the frame to go full screen")
        client.key("Escape")
        wait_until(lambda: self.other.beacons("window"), 30, "the frame to leave full screen")
        client.key("ctrl+4")
        self.service.wait_load("/app/calendar", 30)
        x, y, w, h = client.geometry(client.window())
        wait_until(lambda: Screenshot().pixel(x + w // 2, y + h // 2) == GREEN, 30,
                   "the calendar on screen")

    def test_return_leaves_a_guarded_page_on_the_sign_in_path_without_asking(self):
        self.service.app_page("/app", ONCE_TO_LOGIN)
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        self.idp.app_page("/authorize", GUARDED)
        client = self.started("/app", accessible=True)
        self.idp.wait_load("/authorize", 30)
        wait_until(lambda: host_bars(client), 40, "the host bar")
        client.focus()
        client.type("typed")
        homes = self.homes()
        client.activate("push button", "Return to ORVANE")
        wait_until(lambda: self.homes() > homes, 30, "the window to go home")
        self.assertEqual(self.dialogs(client), [])
        self.assertEqual(self.desktop.opened(), [])

    def test_another_sites_own_question_names_it(self):
        # The page asks as it goes by itself: the question is the site's, never the program's.
        self.service.app_page("/app", ONCE_TO_LOGIN)
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        self.idp.app_page("/authorize", GUARDED + f"""<a id="next" href="/next"
            {BIG_BUTTON}>Next</a>""")
        client = self.started("/app", accessible=True)
        self.idp.wait_load("/authorize", 30)
        client.focus()
        client.type("typed")
        client.click_middle()
        texts = client.dialog_texts(IDP_HOST)
        self.assertEqual(texts[0], f"{IDP_HOST} says")
        self.assertFalse(any("ORVANE" in t for t in texts), texts)
        self.assertEqual(client.named_windows("ORVANE"), [client.window()])

    def test_closing_the_popup_leaves_its_guarded_page_without_asking(self):
        self.service.app_page("/app", f"""<script>addEventListener('load', () => setTimeout(() =>
            window.open('{IDP}/popup?client_id=orvane', 'signin', 'width=500,height=600'), 200));
            </script>""")
        self.idp.app_page("/popup", GUARDED)
        client = self.started("/app", accessible=True)
        main = client.window()
        popup = wait_until(lambda: next((w for w in client.windows() if w != main), None), 30,
                           "the sign-in popup")
        self.idp.wait_load("/popup", 30)
        client.focus(popup)
        client.type("typed")
        client.activate("push button", "Return to ORVANE")
        wait_until(lambda: client.windows() == [main], 30, "the popup to close")
        self.assertEqual(self.dialogs(client), [])
        self.assertEqual(self.homes(), 1)

    def test_a_look_alike_host_is_named_by_its_own_site(self):
        self.service.app_page("/app", ONCE_TO_LOGIN)
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        # The provider hands on to a host whose name begins with the service's.
        self.idp.page("/authorize", f"""<!doctype html><form method="post"
            action="https://{LOOKALIKE_HOST}/welcome"><input type="hidden" name="a" value="b">
            </form><script>addEventListener('load', () => document.forms[0].submit());</script>""")
        client = self.started("/app", accessible=True)
        self.other.wait_request("/welcome", 40)
        bars = wait_until(lambda: (lambda b: b and LOOKALIKE_HOST in b[0] and b)(
            host_bars(client)), 40, "the look-alike host's bar")
        self.assertEqual(bars, [f"secure-signin.test {LOOKALIKE_HOST} {DASH} "
                                f"encrypted connection"])
        self.assertNotIn("secure connection", bars[0])

    def test_no_click_window_opens_on_the_sign_in_path_reach_no_browser(self):
        self.service.app_page("/app", ONCE_TO_LOGIN)
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        self.idp.app_page("/authorize", f"""<script>addEventListener('load', () => {{
            for (let i = 0; i < 5; i++) window.open('https://{OTHER_HOST}/offer/' + i);
            beacon('opened'); }});</script>""")
        self.started("/app")
        wait_until(lambda: self.idp.beacons("opened"), 40, "the page to try")
        self.assertEqual(self.desktop.opened(), [])
        self.assertEqual(self.other.log(), [])

    def saved(self):
        return sorted(os.listdir(self.desktop.downloads))

    def attachment(self, server, path, name):
        server.page(path, PDF, content_type="application/pdf",
                    headers={"Content-Disposition": f'attachment; filename="{name}"'})

    def test_a_frame_of_another_site_pushes_no_file_and_the_service_still_downloads(self):
        self.attachment(self.other, "/f/pushed.pdf", "pushed.pdf")
        self.attachment(self.other, "/f/moved.pdf", "moved.pdf")
        self.attachment(self.service, "/files/own.pdf", "own.pdf")
        self.other.page("/push", PUSH.format(
            href="/f/pushed.pdf", trigger="addEventListener('load', go);"))
        self.other.page("/move", "<script>location.href = '/f/moved.pdf';</script>")
        self.service.app_page("/app", f"""<iframe src="https://{OTHER_HOST}/push"></iframe>
            <iframe src="https://{OTHER_HOST}/move"></iframe>""")
        # The service's own download, started by its script with nobody clicking.
        self.service.app_page("/app/calendar", """<a id="own" download href="/files/own.pdf">own
            </a><script>addEventListener('load', () => document.getElementById('own').click());
            </script>""")
        client = self.started("/app")
        self.other.wait_request("/f/pushed.pdf", 30)
        self.other.wait_request("/f/moved.pdf", 30)
        client.focus()
        client.key("ctrl+4")
        # Once the service's own file is in, the others had their time: only it is there.
        wait_until(lambda: self.saved() == ["own.pdf"], 30, "the service's own file")
        self.assertEqual(self.saved(), ["own.pdf"])

    def test_a_clicked_download_from_another_sites_frame_is_kept_and_named_by_it(self):
        self.notifications = NotificationServer(self.desktop)
        self.addCleanup(self.notifications.stop)
        self.attachment(self.other, "/f/letter.pdf", "letter.pdf")
        self.other.page("/push", PUSH.format(
            href="/f/letter.pdf", trigger="document.addEventListener('mousedown', go);"))
        self.service.app_page("/app", f"""<iframe src="https://{OTHER_HOST}/push"
            style="position:fixed;left:0;top:0;width:100vw;height:100vh;border:0"></iframe>""")
        client = self.started("/app")
        self.other.wait_request("/push", 30)
        x, y, w, h = client.geometry(client.window())
        wait_until(lambda: Screenshot().pixel(x + w // 2, y + h // 2) == RED, 30,
                   "the frame to paint")
        client.click_middle()
        wait_until(lambda: self.saved() == ["letter.pdf"], 30, "the clicked file to be saved")
        notice = self.notifications.wait_shown(1)[-1]
        self.assertEqual((notice["summary"], notice["body"]),
                         ("Download finished", f"letter.pdf, from {OTHER_HOST}"))


class SignInFromOfflineTest(ClientTest):
    """The service was out of reach at start: the offline page's button is the program's own
    load of the service, whose redirect to the provider signs in."""

    service_up = False

    def test_try_again_on_the_offline_page_follows_the_redirect_to_the_provider(self):
        idp = Service(address="127.0.0.3", certificate=(os.path.join(WORK, IDP_HOST + ".crt"),
                                                        os.path.join(WORK, IDP_HOST + ".key")))
        self.addCleanup(idp.stop)
        idp.start()
        idp.app_page("/authorize", "")
        client = self.client()
        button = offline_look(client)
        self.service.redirect("/app", f"{IDP}/authorize?client_id=orvane")
        self.service.start()
        client.click(*button)
        idp.wait_load("/authorize", 40)
        self.assertEqual(self.desktop.opened(), [])
