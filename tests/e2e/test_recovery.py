import os
import signal

from harness import (APP_HOST, ClientTest, Screenshot, Service, accessible_nodes, run,
                     wait_until)

LIGHT = "fafaf8"
BUTTON = "005032"

def offline_look(client, timeout=60):
    """Waits until the window shows a page in the offline page's look: its background below the
    content and its green button in the middle. Returns the button's centre on the screen."""
    x, y, w, h = client.geometry(client.window(timeout))

    def shown():
        shot = Screenshot()
        if shot.pixel(x + 20, y + h - 20) != LIGHT:
            return None
        box = shot.find(BUTTON, (x + w // 4, y + h // 4, w // 2, h // 2))
        # A real button, not a stray pixel of its colour.
        return box if box and box[2] - box[0] > 40 and box[3] - box[1] > 15 else None

    box = wait_until(shown, timeout, "the offline page's look", interval=0.2)
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def page_text(client):
    """The words of the page on screen, as assistive technology reads them. The client must have
    been started with `accessible`."""
    tree = client.accessible_tree()
    documents = accessible_nodes(tree, "document web") if tree else []
    return " ".join(n["name"] + " " + n["text"] for d in documents for n in accessible_nodes(d))


def wait_words(client, words):
    """Waits until the page on screen says `words`; returns all it says."""
    return wait_until(lambda: (lambda text: words in text and text)(page_text(client)), 30,
                      f'the page to say "{words}"')


def refused_certificate(test, client):
    """The window explains a certificate it does not trust and offers no way past it; the service
    behind it never saw a request."""
    offline_look(client)
    text = wait_words(client, "The secure connection could not be verified")
    test.assertIn("Try again", text)
    test.assertNotIn("ontinue", text)
    test.assertEqual(test.service.log(), [])


def started_accessible(test, path="/app"):
    loads = len(test.service.beacons("load"))
    client = test.client(accessible=True)
    test.service.wait_load(path, after=loads)
    return client


def web_processes(pid):
    """The client's web content processes (the name is cut short in /proc)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() != "WebKitWebProces":
                    continue
            ancestor = int(entry)
            while ancestor > 1 and ancestor != pid:
                with open(f"/proc/{ancestor}/stat") as f:
                    ancestor = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if ancestor == pid:
            found.append(int(entry))
    return found


def kill_web_processes(client, spared=()):
    victims = wait_until(lambda: [p for p in web_processes(client.proc.pid) if p not in spared],
                         30, "a web process of the client")
    for victim in victims:
        os.kill(victim, signal.SIGKILL)
    return victims


class CrashTest(ClientTest):
    def test_a_killed_page_comes_back_once_and_then_is_explained(self):
        client = started_accessible(self)
        killed = kill_web_processes(client)
        loads = len(self.service.beacons("load"))
        self.service.wait_load("/app", 60, after=loads)
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app", "/app"])

        # Ended again within the minute: no second reload by itself, a page that says so.
        kill_web_processes(client, spared=killed)
        button = offline_look(client)
        wait_words(client, "ORVANE stopped unexpectedly")
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app", "/app"])

        loads = len(self.service.beacons("load"))
        client.click(*button)
        self.service.wait_load("/app", 60, after=loads)
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app"] * 3)
        self.assertEqual(client.windows(), [client.window()])


class OfflineAtStartTest(ClientTest):
    service_up = False

    def test_the_offline_page_opens_the_service_by_itself_once_it_answers(self):
        client = self.client()
        offline_look(client)
        self.service.start()
        # No click: the page tries again by itself, soon after it appeared and then with back-off.
        self.assertEqual(self.service.wait_request("/app", 90)["query"], "")
        self.service.wait_load("/app", 30)
        self.assertEqual(self.desktop.opened(), [])


class OutageTest(ClientTest):
    def test_an_outage_looks_like_the_offline_page_and_the_same_address_comes_back(self):
        client = started_accessible(self)
        client.focus()
        self.service.stop()
        client.key("ctrl+2")
        offline_look(client)
        text = wait_words(client, "You are offline")
        self.assertNotIn("Could not connect", text)

        self.service.start()
        self.service.wait_load("/app/matters", 90)
        self.assertEqual([r["path"] for r in self.service.page_requests()],
                         ["/app", "/app/matters"])


class CertificateTest(ClientTest):
    service_up = False

    def test_an_untrusted_certificate_is_explained_and_never_passed(self):
        # A certificate for the right name that no authority the client trusts has signed.
        key, cert = os.path.join(self.root, "own.key"), os.path.join(self.root, "own.crt")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            f"/CN={APP_HOST}", "-addext", f"subjectAltName=DNS:{APP_HOST}", "-keyout", key,
            "-out", cert, timeout=60)
        self.service = Service(certificate=(cert, key)).start()

        refused_certificate(self, self.client(accessible=True))


class HistoryTest(ClientTest):
    def test_alt_arrows_and_the_mouse_buttons_move_through_the_history(self):
        client = self.started("/app")
        window = client.focus()
        loads = len(self.service.beacons("load"))
        client.key("ctrl+2")
        self.service.wait_load("/app/matters", after=loads)
        x, y, w, h = client.geometry(window)
        steps = [(["key", "alt+Left"], "/app"), (["key", "alt+Right"], "/app/matters"),
                 (["mousemove", str(x + w // 2), str(y + h // 2), "click", "8"], "/app"),
                 (["click", "9"], "/app/matters")]
        for command, path in steps:
            with self.subTest(command=command):
                loads = len(self.service.beacons("load"))
                run("xdotool", *command)
                self.service.wait_load(path, after=loads)
        self.assertEqual(client.windows(), [window])


class ContextMenuTest(ClientTest):
    def test_open_link_in_browser_hands_even_a_link_of_the_service_to_the_browser(self):
        link = f"https://{APP_HOST}/app/matters?from=menu"
        self.service.app_page("/app", f'<a href="{link}" style="position:fixed;left:0;top:0;'
                              'width:400px;height:300px;display:block">Matters</a>')
        client = self.client(accessible=True)
        self.service.wait_load("/app")
        x, y, _, _ = client.geometry(client.focus())
        run("xdotool", "mousemove", str(x + 200), str(y + 200), "click", "3")

        def menu_items():
            tree = client.accessible_tree()
            for menu in accessible_nodes(tree, "menu") if tree else []:
                names = [n["name"] for n in menu["children"] if n["role"] == "menu item"]
                if "Copy Link Location" in names:
                    return names
            return None

        items = wait_until(menu_items, 30, "the context menu", interval=0.5)
        self.assertIn("Open Link in Browser", items)
        for name in ("Open Link in New Window", "Inspect Element"):
            self.assertNotIn(name, items)
        client.key(*(["Down"] * (items.index("Open Link in Browser") + 1)), "Return")
        wait_until(self.desktop.opened, 30, "the link to be handed to the browser")
        self.assertEqual(self.desktop.opened(), [link])
        self.assertEqual([r["path"] for r in self.service.page_requests()], ["/app"])
        self.assertEqual(client.windows(), [client.window()])
