"""Other programs open the service at a place: an address or a link of the program's own scheme
on the command line, the desktop's "open" request on the session bus, and the desktop entry that
registers the scheme. Only the service's addresses load, always in the one window."""

import os
import subprocess
import urllib.parse

from harness import APP_HOST, BIN, ClientTest, run, wait_until

SCHEME = "orvane-desktop"
IDENTIFIER = "com.brevonco.orvane"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Nothing of these may load in the window or reach another program.
HOSTILE = [
    "orvane://localhost/offline.html",
    "file:///etc/passwd",
    "javascript:fetch('/stolen')",
    "data:text/html,<script>fetch('https://%s/stolen')</script>" % APP_HOST,
    "mailto:someone@other-site.test",
    f"http://{APP_HOST}/app/plain",
    f"https://{APP_HOST}:8443/app/port",
    f"{SCHEME}://other-site.test/app/host",
    f"{SCHEME}:app/relative",
    f"https://{APP_HOST}/app/" + "long" * 1200,
    "https://",
    "/app/bare-path",
    "--help",
]


class OpenTest(ClientTest):
    def hand_over(self, *addresses):
        """A second launch with the addresses, as a desktop entry or a script starts it; it must
        end by itself with status 0. Answers what it wrote to standard error."""
        done = subprocess.run([BIN, *addresses], env=self.desktop.env(), capture_output=True,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stderr.decode(errors="replace")

    def bus_open(self, *addresses):
        """The desktop's "open" request, straight to the running instance: nothing checked it
        on the way."""
        path = "/" + IDENTIFIER.replace(".", "/")
        uris = "[" + ", ".join(repr(a) for a in addresses) + "]"
        subprocess.run(["gdbus", "call", "--session", "--dest", IDENTIFIER, "--object-path", path,
                        "--method", "org.freedesktop.Application.Open", uris, "{}"],
                       env=self.desktop.env(), capture_output=True, text=True, timeout=30,
                       check=True)

    def loaded(self, path, after):
        """The load of `path`, the first page the service saw since `after` requests."""
        self.service.wait_load(path, after=after)
        pages = [r for r in self.service.page_requests()][after:]
        self.assertEqual(pages[0]["path"], path)
        return pages[0]

    def test_started_with_an_address_the_first_request_is_that_page(self):
        for address, path, query in (
                (f"https://{APP_HOST}/app/matters/42?tab=notes", "/app/matters/42", "tab=notes"),
                (f"{SCHEME}:/app/matters/43?tab=bills#due", "/app/matters/43", "tab=bills")):
            with self.subTest(address=address):
                before = len(self.service.page_requests())
                loads = len(self.service.beacons("load"))
                client = self.client(args=[address])
                self.service.wait_load(path, after=loads)
                first = self.service.page_requests()[before]
                self.assertEqual((first["path"], first["query"]), (path, query))
                self.assertEqual(len(client.windows()), 1)
                client.stop()

    def test_a_running_window_goes_to_a_handed_address_and_stays_the_one_window(self):
        first = self.started()
        window = first.window()
        for address, path in ((f"https://{APP_HOST}/app/matters/42", "/app/matters/42"),
                              (f"{SCHEME}:/app/matters/43?tab=notes", "/app/matters/43")):
            with self.subTest(address=address):
                # Out of sight: the address must bring it back to the front.
                run("xdotool", "windowminimize", "--sync", window, check=False)
                wait_until(lambda: not first.windows(), 10, "the window to be minimised")
                before = len(self.service.page_requests())
                self.hand_over(address)
                request = self.loaded(path, before)
                self.assertEqual(urllib.parse.urlsplit(address).query, request["query"])
                wait_until(lambda: first.windows() == [window], 10, "the window back in front")
        self.assertTrue(first.alive())
        self.assertEqual(self.desktop.opened(), [])

    def test_only_the_service_loads_and_only_other_sites_reach_the_browser(self):
        client = self.started()
        window = client.window()
        before = len(self.service.page_requests())
        foreign = ["https://other-site.test/from-mail?x=1", "http://other-site.test/plain"]
        said = self.hand_over(*HOSTILE, foreign[0])
        said += self.hand_over(foreign[1], "https://x/\udcff".encode("utf-8", "surrogateescape"))
        # Straight to the running instance: it reads every address again itself.
        self.bus_open(*HOSTILE, f"{SCHEME}:///app/empty-host", "https://other-site.test/bus")
        foreign.append("https://other-site.test/bus")
        # Addresses are handled in order: once this one loads, all the others have been.
        self.hand_over(f"{SCHEME}:/app/after")
        self.loaded("/app/after", before)
        self.assertEqual([r["path"] for r in self.service.page_requests()[before:]],
                         ["/app/after"])
        wait_until(lambda: len(self.desktop.opened()) >= len(foreign), 20, "the browser")
        self.assertEqual(self.desktop.opened(), foreign)
        self.assertEqual(client.windows(), [window])
        # One line each, where it was asked: the second launch's terminal, or the running
        # program's for what came over the bus.
        self.assertEqual(said.count("ORVANE: ignored"), len(HOSTILE) + 1, said)
        self.assertEqual(client.said().count("ORVANE: ignored"), len(HOSTILE) + 1)
        self.assertNotIn("long" * 30, said)

    def test_a_link_of_the_scheme_opens_through_the_installed_desktop_entry(self):
        entry = os.path.join(SOURCE, "resources", IDENTIFIER + ".desktop")
        validated = run("desktop-file-validate", entry, check=False)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        with open(entry) as f:
            text = f.read()
        self.assertIn(f"MimeType=x-scheme-handler/{SCHEME};", text.splitlines())
        self.assertIn("Exec=orvane %u", text.splitlines())
        # Installed for this user, with the program as built.
        applications = os.path.join(self.desktop.data, "applications")
        with open(os.path.join(applications, IDENTIFIER + ".desktop"), "w") as f:
            f.write(text.replace("Exec=orvane ", f"Exec={BIN} "))
        with open(os.path.join(self.desktop.config, "mimeapps.list"), "a") as f:
            f.write(f"x-scheme-handler/{SCHEME}={IDENTIFIER}.desktop\n")

        client = self.started()
        window = client.window()
        before = len(self.service.page_requests())
        subprocess.run(["gio", "open", f"{SCHEME}:/app/matters/44"], env=self.desktop.env(),
                       capture_output=True, timeout=30, check=True)
        self.loaded("/app/matters/44", before)
        self.assertEqual(client.windows(), [window])
        self.assertEqual(self.desktop.opened(), [])


class OfflineOpenTest(ClientTest):
    service_up = False

    def test_offline_at_start_try_again_goes_to_the_address_asked_for(self):
        client = self.client(accessible=True, args=[f"{SCHEME}:/app/matters/42?tab=notes"])
        client.activate("push button", "Try again", act=False)
        self.service.start()
        client.activate("push button", "Try again")
        self.service.wait_load("/app/matters/42")
        first = self.service.page_requests()[0]
        self.assertEqual((first["path"], first["query"]), ("/app/matters/42", "tab=notes"))
        self.assertEqual(len(client.windows()), 1)
