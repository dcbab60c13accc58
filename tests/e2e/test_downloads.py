import os

from harness import ClientTest, wait_until

FILE = "/files/invoice.pdf"
SERVED = os.urandom(512 * 1024)
ORIGINAL = b"%PDF-1.4 the user's own invoice, which nothing may touch\n"
COPIES = ["invoice (1).pdf", "invoice (2).pdf", "invoice (3).pdf"]


class DownloadTest(ClientTest):
    def setUp(self):
        super().setUp()
        self.service.page(FILE, SERVED, content_type="application/pdf",
                          headers={"Content-Disposition": 'attachment; filename="invoice.pdf"'})
        self.service.app_page("/app", f'<a href="{FILE}">invoice</a>')
        with open(os.path.join(self.desktop.downloads, "invoice.pdf"), "wb") as f:
            f.write(ORIGINAL)

    def folder(self):
        """Name -> content of every entry in the Downloads folder; None while an entry is being
        renamed under it."""
        found = {}
        try:
            for name in os.listdir(self.desktop.downloads):
                with open(os.path.join(self.desktop.downloads, name), "rb") as f:
                    found[name] = f.read()
        except FileNotFoundError:
            return None
        return found

    def wait_saved(self, copies):
        expected = {"invoice.pdf": ORIGINAL, **{name: SERVED for name in copies}}
        # Complete means exactly these entries with exactly these bytes: no partial file and no
        # temporary file of the web view left beside them.
        wait_until(lambda: self.folder() == expected, 30, f"{copies} to be saved")

    def download_three_times(self, together):
        gate = self.service.hold(FILE) if together else None
        client = self.started()
        client.focus()
        # From the page's first input, two fields on, to the link.
        client.key("Tab", "Tab")
        for n, copy in enumerate(COPIES, 1):
            client.key("Return")
            if together:
                # The next one starts while this one is still coming in: its name is taken
                # only by a file that is not complete yet.
                wait_until(lambda: len([r for r in self.service.log() if r["path"] == FILE]) == n
                           and copy in os.listdir(self.desktop.downloads), 30, f"{copy} to start")
            else:
                self.wait_saved(COPIES[:n])
        if gate:
            gate.set()
        self.wait_saved(COPIES)
        self.assertEqual(self.desktop.opened(), [])

    def test_downloads_one_after_another_get_free_names_and_the_existing_file_stays(self):
        self.download_three_times(together=False)

    def test_downloads_in_progress_together_get_free_names_and_the_existing_file_stays(self):
        self.download_three_times(together=True)


class UnusableNameTest(ClientTest):
    def test_downloads_whose_names_the_folder_cannot_take_land_under_safe_names(self):
        long_stem = "Quarterly statement " * 15  # 300 bytes
        served = {"/files/dots": (b"dots\n", ".."), "/files/long": (b"long\n", long_stem + ".pdf")}
        for path, (body, name) in served.items():
            self.service.page(path, body, content_type="application/pdf",
                              headers={"Content-Disposition": f'attachment; filename="{name}"'})
        self.service.app_page("/app", '<a href="/files/dots">dots</a> <a href="/files/long">long</a>')
        client = self.started()
        client.focus()
        # From the page's first input, two fields on, to the first link; then the second.
        client.key("Tab", "Tab", "Return")
        wait_until(lambda: os.listdir(self.desktop.downloads) == ["download"], 30,
                   "the first download")
        client.key("Tab", "Return")
        wait_until(lambda: len(os.listdir(self.desktop.downloads)) == 2, 30, "the second download")
        long_name = next(n for n in os.listdir(self.desktop.downloads) if n != "download")
        # Shortened before its extension, with room for the web view's temporary name beside it.
        self.assertEqual(long_name, long_stem.encode()[:235].decode() + ".pdf")
        with open(os.path.join(self.desktop.downloads, "download"), "rb") as f:
            self.assertEqual(f.read(), b"dots\n")
        with open(os.path.join(self.desktop.downloads, long_name), "rb") as f:
            self.assertEqual(f.read(), b"long\n")
