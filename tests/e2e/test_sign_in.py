"""Signing in through an identity provider in the window: the service sends the user to a
provider on the build's list, which may hand the user on to a firm's own server; the chain comes
back to the service, whose session cookie then lives in this window. The window's own bar names
every page that is not the service's. What is not a sign-in still goes to the browser."""

import os
import urllib.parse

from harness import (APP_HOST, OTHER_ADDRESS, OTHER_HOST, WORK, ClientTest, Service,
                     host_bars, wait_until)

APP = f"https://{APP_HOST}"
IDP_HOST = os.environ.get("ORVANE_IDP_HOST", "login.microsoftonline.com")
IDP = f"https://{IDP_HOST}"
FEDERATION_HOST = os.environ.get("ORVANE_FEDERATION_HOST", "sts.firm.test")
FEDERATION = f"https://{FEDERATION_HOST}"
SESSION = "session=s3ss10n"
# What the host bar says of the provider's pages: its site, then its host.
IDP_SITE = IDP_HOST.split(".", IDP_HOST.count(".") - 1)[-1]
IDP_BAR = f"{IDP_SITE} {IDP_HOST} \u2014 encrypted connection"

# The service's home: without its session cookie it sends the user to sign in at `start`.
HOME = """<script>addEventListener('load', () => setTimeout(() => {{
  if (!document.cookie.includes('session=')) location.href = '{start}';
}}, 200));</script>"""
# One big button over the whole page, so that a click in the middle of the window presses it.
BIG_BUTTON = "style='position:fixed;left:0;top:0;width:100vw;height:100vh'"
# A form that the page posts by itself, as identity providers do to hand over a token.
AUTO_POST = """<!doctype html><form method="post" action="{action}">
<input type="hidden" name="{name}" value="{value}"></form>
<script>addEventListener('load', () => setTimeout(() => document.forms[0].submit(), 200));</script>"""


class SignInTest(ClientTest):
    def setUp(self):
        super().setUp()
        self.idp = self.provider(IDP_HOST, "127.0.0.3")
        self.federation = self.provider(FEDERATION_HOST, "127.0.0.4")
        # The service's callback sets its session and goes home.
        self.service.page("/callback", "", content_type="text/plain", status=302,
                          headers={"Location": "/app", "Set-Cookie": f"{SESSION}; Secure; Path=/"})

    def provider(self, host, address):
        service = Service(address=address, certificate=(os.path.join(WORK, host + ".crt"),
                                                        os.path.join(WORK, host + ".key")))
        self.addCleanup(service.stop)
        return service.start()

    def signed_in_home(self):
        """The service's home requested with the session the callback set."""
        return wait_until(lambda: next((r for r in self.service.page_requests()
                                        if r["path"] == "/app" and SESSION in r["cookie"]), None),
                          40, "the home page with the session")

    def test_the_redirect_flow_signs_in_inside_the_window(self):
        redirect_uri = urllib.parse.quote(f"{APP}/callback", safe="")
        self.service.app_page("/app", HOME.format(start="/login"))
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane&state=st4te"
                                        f"&redirect_uri={redirect_uri}")
        self.idp.page("/authorize", f"""<!doctype html><title>Sign in</title>
            <form method="post" action="/grant"><input type="hidden" name="user" value="alice">
            <button {BIG_BUTTON}>Sign in</button></form>""")
        self.idp.redirect("/grant", f"{APP}/callback?code=c0de&state=st4te")
        client = self.started("/app", accessible=True)
        self.idp.wait_request("/authorize", 30)

        bar = wait_until(lambda: host_bars(client), 40, "the host bar")
        self.assertEqual(bar, [IDP_BAR])
        client.activate("push button", "Return to ORVANE", act=False)

        client.click_middle()
        grant = self.idp.wait_request("/grant", 30)
        self.assertEqual((grant["method"], grant["body"]), ("POST", "user=alice"))
        callback = self.service.wait_request("/callback", 30)
        self.assertEqual(callback["params"], {"code": "c0de", "state": "st4te"})
        self.signed_in_home()
        wait_until(lambda: host_bars(client) == [], 40, "the host bar to go")
        self.assertEqual(self.desktop.opened(), [])

    def test_the_host_bars_button_abandons_the_sign_in(self):
        # Sent to sign in once only, so that home stays home when the user comes back.
        self.service.app_page("/app", """<script>addEventListener('load', () => setTimeout(() => {
              if (!sessionStorage.getItem('sent')) {
                sessionStorage.setItem('sent', '1');
                location.href = '/login';
              }
            }, 200));</script>""")
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        client = self.started("/app", accessible=True)
        self.idp.wait_request("/authorize", 30)
        wait_until(lambda: host_bars(client), 40, "the host bar")
        homes = len([r for r in self.service.page_requests() if r["path"] == "/app"])
        client.activate("push button", "Return to ORVANE")
        wait_until(lambda: len([r for r in self.service.page_requests() if r["path"] == "/app"])
                   > homes, 30, "the window to go home")
        wait_until(lambda: host_bars(client) == [], 40, "the host bar to go")
        self.assertEqual(self.desktop.opened(), [])

    def hand_on(self, hops, code):
        """The service's home sends the window to the provider's /authorize. Each of `hops`,
        (server, address, field, value), is a page at its address that posts its field to the
        next hop, the last one to the provider's /federated, which sends the window back to the
        service's callback with `code`."""
        self.service.app_page("/app", HOME.format(start="/login"))
        self.service.redirect("/login", f"{IDP}/authorize?client_id=orvane")
        actions = [address for _, address, _, _ in hops[1:]] + [f"{IDP}/federated"]
        for (server, address, name, value), action in zip(hops, actions):
            server.page(urllib.parse.urlsplit(address).path,
                        AUTO_POST.format(action=action, name=name, value=value))
        self.idp.redirect("/federated", f"{APP}/callback?code={code}")

    def test_a_federation_hop_through_an_unlisted_server_posts_back(self):
        # The provider hands the firm's user to the firm's own server, which posts back.
        self.hand_on([(self.idp, f"{IDP}/authorize", "wctx", "idp-context"),
                      (self.federation, f"{FEDERATION}/adfs/ls", "wresult", "firm-token")], "f3d")
        client = self.started("/app", accessible=True)
        hop = self.federation.wait_request("/adfs/ls", 40)
        self.assertEqual((hop["method"], hop["body"]), ("POST", "wctx=idp-context"))
        back = self.idp.wait_request("/federated", 40)
        self.assertEqual((back["method"], back["body"]), ("POST", "wresult=firm-token"))
        self.assertEqual(self.service.wait_request("/callback", 30)["params"], {"code": "f3d"})
        self.signed_in_home()
        wait_until(lambda: host_bars(client) == [], 40, "the host bar to go")
        self.assertEqual(self.desktop.opened(), [])

    def test_a_firms_server_may_hand_on_to_another_unlisted_one(self):
        # Two hops on hosts that no list names, each started by the page the window shows.
        other = Service(address=OTHER_ADDRESS).start()
        self.addCleanup(other.stop)
        self.hand_on([(self.idp, f"{IDP}/authorize", "wctx", "one"),
                      (self.federation, f"{FEDERATION}/adfs/ls", "step", "two"),
                      (other, f"https://{OTHER_HOST}/mfa", "wresult", "three")], "h0p")
        self.started("/app")
        hop = other.wait_request("/mfa", 40)
        self.assertEqual((hop["method"], hop["body"]), ("POST", "step=two"))
        self.assertEqual(self.idp.wait_request("/federated", 40)["body"], "wresult=three")
        self.signed_in_home()
        self.assertEqual(self.desktop.opened(), [])

    def test_saml_post_binding_carries_both_bodies(self):
        # The service posts its request to the provider, which posts its response back.
        self.service.app_page("/app", HOME.format(start="/saml/start"))
        self.service.page("/saml/start", AUTO_POST.format(action=f"{IDP}/saml2",
                                                          name="SAMLRequest", value="cmVxdWVzdA"))
        self.idp.page("/saml2", AUTO_POST.format(action=f"{APP}/saml/acs",
                                                 name="SAMLResponse", value="cmVzcG9uc2U"))
        self.service.page("/saml/acs", "", content_type="text/plain", status=302,
                          headers={"Location": "/app", "Set-Cookie": f"{SESSION}; Secure; Path=/"})
        self.started("/app")
        request = self.idp.wait_request("/saml2", 40)
        self.assertEqual((request["method"], request["body"]), ("POST", "SAMLRequest=cmVxdWVzdA"))
        response = self.service.wait_request("/saml/acs", 40)
        self.assertEqual((response["method"], response["body"]),
                         ("POST", "SAMLResponse=cmVzcG9uc2U"))
        self.signed_in_home()
        self.assertEqual(self.desktop.opened(), [])

    def test_unlisted_hosts_reached_from_the_service_go_to_the_browser(self):
        # First the service redirects straight to the firm's server; then the user clicks a link
        # there. Neither is a sign-in the window follows.
        self.service.redirect("/go-firm", f"{FEDERATION}/adfs/ls?from=redirect")
        self.service.app_page("/app", f"""<a href="{FEDERATION}/help" {BIG_BUTTON}>Help</a>
            <script>addEventListener('load', () => setTimeout(() => {{
              location.href = '/go-firm'; setTimeout(() => beacon('tried'), 500);
            }}, 200));</script>""")
        client = self.started("/app")
        wait_until(lambda: f"{FEDERATION}/adfs/ls?from=redirect" in self.desktop.opened(), 30,
                   "the redirect to reach the browser")
        wait_until(lambda: self.service.beacons("tried"), 30, "the page to go on")
        client.click_middle()
        wait_until(lambda: f"{FEDERATION}/help" in self.desktop.opened(), 30,
                   "the clicked link to reach the browser")
        self.assertEqual(self.federation.log(), [])
        self.assertEqual(len(client.windows()), 1)

    def open_popup_page(self):
        """The service's home opens the provider's /popup as a sign-in popup once it has loaded,
        and reports what the popup posts to it."""
        self.service.app_page("/app", f"""<script>
            addEventListener('message', (e) => {{
              if (e.origin === '{IDP}') beacon('message', e.data);
            }});
            addEventListener('load', () => setTimeout(() => {{
              window.open('{IDP}/popup?client_id=orvane', 'signin', 'width=500,height=600');
            }}, 200));</script>""")

    def test_a_sign_in_popup_tells_its_opener_and_closes(self):
        self.open_popup_page()
        self.idp.page("/popup", f"""<!doctype html><button {BIG_BUTTON}>Continue</button>
            <script>document.querySelector('button').addEventListener('click', () => {{
              window.opener.postMessage('code=p0p', '{APP}');
              window.close();
            }});</script>""")
        client = self.started("/app", accessible=True)
        self.idp.wait_request("/popup", 30)
        main = client.window()
        popup = wait_until(lambda: next((w for w in client.windows() if w != main), None), 30,
                           "the sign-in popup")
        width, height = client.geometry(popup)[2:]
        self.assertLess(width, 700)
        self.assertLess(height, 800)
        bars = wait_until(lambda: host_bars(client), 40, "the popup's host bar")
        self.assertEqual(bars, [IDP_BAR])

        client.click_middle(popup)
        message = wait_until(lambda: self.service.beacons("message"), 30, "the opener's message")
        self.assertEqual(message[0]["data"], "code=p0p")
        self.assertTrue(message[0]["href"].endswith("/app"))
        wait_until(lambda: client.windows() == [main], 30, "the popup to close")
        self.assertEqual(self.desktop.opened(), [])
        self.assertEqual(len([r for r in self.service.page_requests() if r["path"] == "/app"]), 1)

    def test_the_popups_bar_button_closes_it_whatever_its_page_does(self):
        self.open_popup_page()
        # A page that would keep its window: its own close does nothing.
        self.idp.page("/popup", "<!doctype html><p>Sign in</p><script>window.close = () => {};"
                                "</script>")
        client = self.started("/app", accessible=True)
        main = client.window()
        wait_until(lambda: next((w for w in client.windows() if w != main), None), 30,
                   "the sign-in popup")
        client.activate("push button", "Return to ORVANE")
        wait_until(lambda: client.windows() == [main], 30, "the popup to close")
        self.assertEqual(len([r for r in self.service.page_requests() if r["path"] == "/app"]), 1)
        self.assertEqual(self.desktop.opened(), [])

    def test_a_link_clicked_on_a_sign_in_page_to_an_unlisted_host_goes_to_the_browser(self):
        self.service.app_page("/app", HOME.format(start="/login"))
        self.service.redirect("/login", f"{IDP}/authorize")
        self.idp.page("/authorize", f"""<!doctype html><title>Sign in</title>
            <a href="{FEDERATION}/privacy" {BIG_BUTTON}>Privacy</a>
            <script>setInterval(() => fetch('/beacon?event=tick'), 300);</script>""")
        client = self.started("/app", accessible=True)
        self.idp.wait_request("/authorize", 30)
        wait_until(lambda: host_bars(client), 40, "the host bar")
        client.click_middle()
        wait_until(lambda: f"{FEDERATION}/privacy" in self.desktop.opened(), 30,
                   "the clicked link to reach the browser")
        # The provider's page stays in the window and keeps running.
        ticks = len(self.idp.beacons("tick"))
        wait_until(lambda: len(self.idp.beacons("tick")) >= ticks + 3, 30, "the page to tick on")
        self.assertEqual(host_bars(client), [IDP_BAR])
        self.assertEqual(self.federation.beacons(), [])
