"""HTTP sign-in through the program's own box, which assistive technology reads: the service's
page, another site's frame inside it, and (in test_networks) a proxy."""

from harness import (APP_HOST, OTHER_ADDRESS, OTHER_HOST, ClientTest, Service, accessible_nodes,
                     wait_until)

SERVICE_BOX = "Sign in to ORVANE"
REFUSED = "That user name and password were not accepted. Try again."
# The server's own page for a request without the right answer.
REFUSAL = """<!doctype html><meta charset="utf-8"><title>Members only</title><h1>Members only</h1>
<script>fetch('/beacon?event=refused&href=' + encodeURIComponent(location.href));</script>"""


def answer_box(client, title, user, password):
    """Types into the sign-in box titled `title` as a user does: the name in the field that has
    the focus, the password in the next, then Enter."""
    client.focus(wait_until(lambda: client.named_windows(title), 30, f"the box {title!r}")[0])
    client.type(user)
    client.key("Tab")
    client.type(password)
    client.key("Return")


def box_fields(client):
    """The roles and names of the sign-in box's fields and check boxes, as assistive technology
    reads them."""
    tree = client.accessible_tree()
    dialogs = [w for w in tree["children"] if w["role"] == "dialog"]
    return sorted((n["role"], n["name"]) for d in dialogs for n in accessible_nodes(d)
                  if n["role"] in ("text", "password text", "check box"))


class SignInBoxTest(ClientTest):
    def test_a_wrong_answer_asks_again_and_the_right_one_opens_the_page(self):
        # The realm is the server's text: it shows as written, never as markup.
        self.service.sign_in("/app", "Client files <b>2024</b>", "ada", "s3cret", REFUSAL)
        client = self.client(accessible=True)
        texts = client.dialog_texts(SERVICE_BOX)
        self.assertEqual(texts[:2], [f"{APP_HOST} asks for a user name and password.",
                                     "It says: \u201cClient files <b>2024</b>\u201d"])
        self.assertNotIn(REFUSED, texts)
        # The engine keeps credentials in the desktop's keyring in this world, so Remember is
        # offered.
        self.assertEqual(box_fields(client), [("check box", "Remember"),
                                              ("password text", "Password"),
                                              ("text", "User name")])

        answer_box(client, SERVICE_BOX, "ada", "wrong")
        wait_until(lambda: REFUSED in client.dialog_texts(SERVICE_BOX), 30, "the box to ask again")
        answer_box(client, SERVICE_BOX, "ada", "s3cret")
        self.service.wait_load("/app", 30)
        self.assertEqual(client.named_windows(SERVICE_BOX), [])
        self.assertEqual(self.service.beacons("refused"), [])

    def test_cancel_shows_the_servers_own_refusal(self):
        self.service.sign_in("/app", "Client files", "ada", "s3cret", REFUSAL)
        client = self.client(accessible=True)
        client.dialog_texts(SERVICE_BOX)
        client.activate("push button", "Cancel", in_dialogs=True)
        refused = wait_until(lambda: self.service.beacons("refused"), 30, "the refusal page")
        self.assertEqual(refused[0]["href"], f"https://{APP_HOST}/app")
        self.assertEqual(client.named_windows(SERVICE_BOX), [])
        self.assertTrue(client.alive())

    def test_another_sites_frame_is_named_as_another_site(self):
        other = Service(address=OTHER_ADDRESS).start()
        self.addCleanup(other.stop)
        other.sign_in("/files", "ORVANE", "ada", "s3cret", REFUSAL)
        self.service.app_page("/app", f'<iframe src="https://{OTHER_HOST}/files"></iframe>')
        # The page's load waits for its frame, and so for the box.
        client = self.client(accessible=True)
        title = f"Sign in to {OTHER_HOST}"
        texts = client.dialog_texts(title)
        self.assertEqual(texts[:3], [f"{OTHER_HOST} asks for a user name and password.",
                                     "This is another site, not ORVANE.",
                                     "It says: \u201cORVANE\u201d"])
        self.assertEqual(client.named_windows(SERVICE_BOX), [])
        client.activate("push button", "Cancel", in_dialogs=True)
        self.service.wait_load("/app", 30)
        # The frame shows the other site's refusal; the page around it stays.
        refused = wait_until(lambda: other.beacons("refused"), 30, "the frame's refusal page")
        self.assertEqual(refused[0]["href"], f"https://{OTHER_HOST}/files")
        self.assertEqual(self.service.beacons("refused"), [])
