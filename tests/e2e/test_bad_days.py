"""Bad days: a profile folder that cannot be written, a damaged profile, a service that answers
badly or not at all at start, a hung page, signals, and a desktop with pieces missing. The window
always opens, says what is wrong and offers a way on."""

import os
import shutil
import signal
import socket
import subprocess
import threading
import time

from harness import (APP_HOST, PAGE, ClientTest, accessible_nodes, read_json, run, state_file,
                     wait_until)

PROFILE_WORDS = "Sign-ins and site data will not be kept after ORVANE closes"


def profile_folder(desktop):
    return os.path.join(desktop.data, "com.brevonco.orvane")


def widget_names(client):
    tree = client.accessible_tree()
    return [n["name"] for n in accessible_nodes(tree)] if tree else []


def wait_widget(client, starts, timeout=30):
    """Waits until a widget of the client is named with text that starts with `starts`; returns
    its name."""
    return wait_until(lambda: next((n for n in widget_names(client) if n.startswith(starts)), None),
                      timeout, f"a widget named {starts!r}", interval=0.5)


def page_words(client):
    tree = client.accessible_tree()
    documents = accessible_nodes(tree, "document web") if tree else []
    return " ".join(n["name"] + " " + n["text"] for d in documents for n in accessible_nodes(d))


def wait_page_words(client, words, timeout=30):
    return wait_until(lambda: (lambda text: words in text and text)(page_words(client)), timeout,
                      f'the page to say "{words}"', interval=0.5)


class ProfileFolderTest(ClientTest):
    """The profile folder cannot be written: the program opens on a profile kept in memory and
    says so, naming the folder."""

    def mount(self, *options):
        folder = profile_folder(self.desktop)
        os.makedirs(folder, exist_ok=True)
        run("mount", "-t", "tmpfs", "-o", ",".join(options), "tmpfs", folder)
        self.addCleanup(lambda: run("umount", "-l", folder, check=False))
        return folder

    def opens_with_the_bar(self, folder):
        self.service.page("/app", PAGE.format(title="/app", extra=""),
                          headers={"Set-Cookie": "session=kept; Path=/; Secure"})
        client = self.started(accessible=True)
        name = wait_widget(client, PROFILE_WORDS)
        self.assertIn(folder, name)
        # The service works for the session: a sign-in's cookie comes back on the next request.
        client.focus()
        client.key("ctrl+r")
        self.service.wait_load("/app", after=1)
        self.assertIn("session=kept", [r for r in self.service.page_requests()
                                        if r["path"] == "/app"][-1]["cookie"])
        return client

    def test_a_read_only_data_folder_opens_on_the_service_with_the_bar(self):
        folder = self.mount("ro", "size=1m")
        client = self.opens_with_the_bar(folder)
        self.assertIn("Read-only file system", wait_widget(client, PROFILE_WORDS))

    def test_a_full_data_folder_opens_on_the_service_with_the_bar(self):
        folder = self.mount("size=256k")
        with open(os.path.join(folder, "filler"), "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        client = self.opens_with_the_bar(folder)
        self.assertIn("No space left on device", wait_widget(client, PROFILE_WORDS))
