import os

from harness import ClientTest, run, wait_until

PRINTING_PAGE = """<button id="print">Print this page</button>
<script>
document.getElementById('print').addEventListener('click', () => {
  window.print();
  beacon('printed');
});
</script>"""


class PrintTest(ClientTest):
    """The system's print dialog, which here knows one printer: a PDF file in the Documents
    folder."""

    def setUp(self):
        super().setUp()
        self.documents = os.path.join(self.desktop.home, "Documents")
        os.makedirs(self.documents)
        with open(os.path.join(self.desktop.config, "user-dirs.dirs"), "a") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')

    def print_dialog(self, client, main):
        dialog = wait_until(lambda: client.named_windows("Print"), 30, "the print dialog")[0]
        self.assertIn(f"window id # 0x{int(main):x}",
                      run("xprop", "-id", dialog, "WM_TRANSIENT_FOR").stdout)
        return dialog

    def test_ctrl_p_prints_the_page_through_the_print_dialog(self):
        client = self.started()
        main = client.focus()
        client.key("ctrl+p")
        client.focus(self.print_dialog(client, main))
        client.key("Down", "Return")
        output = os.path.join(self.documents, "output.pdf")

        def printed():
            try:
                with open(output, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                return False
            return data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF")
        wait_until(printed, 60, "the page to be printed")
        wait_until(lambda: not client.named_windows("Print"), 20, "the dialog to close")

    def test_the_pages_own_print_shows_the_dialog_and_the_page_goes_on_when_it_is_cancelled(self):
        self.service.app_page("/app", PRINTING_PAGE)
        client = self.started()
        main = client.focus()
        # From the page's first input, two fields on, to the button.
        client.key("Tab", "Tab", "Return")
        dialog = self.print_dialog(client, main)
        self.assertEqual(self.service.beacons("printed"), [], "the page waits for the dialog")
        client.focus(dialog)
        client.key("Escape")
        wait_until(lambda: self.service.beacons("printed"), 20, "the page to go on")
        self.assertEqual(client.named_windows("Print"), [])
        self.assertEqual(os.listdir(self.documents), [])
