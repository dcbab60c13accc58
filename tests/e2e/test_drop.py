"""Files dragged from another program onto the service's page arrive there as files, with their
names, types and bytes, in the page's drop handler and in a file field; a page's own drag of a
file's address reads nothing."""

import os
import subprocess
import time

from harness import APP_HOST, SYSTEM_PYTHON, Client, ClientTest, Service, run, wait_until

FRAME_PORT = 8443

# A window of another program, as a file manager's, from which its files are dragged.
DRAG_SOURCE = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
uris = sys.argv[1:]
window = Gtk.Window(title="Files")
window.set_default_size(200, 200)
window.move(1600, 100)
box = Gtk.EventBox()
box.add(Gtk.Label(label="files"))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda w, c, data, i, t: data.set_uris(uris))
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("ready", flush=True)
Gtk.main()
"""

# The upload zone (the page's top left), a file field (top right), and a link of the page's
# own (bottom) whose drag carries a file's address.
UPLOADS = """<style>
#zone { position: fixed; left: 0; top: 0; width: 50%; height: 50%; background: #eef; }
#field { position: fixed; left: 50%; top: 0; width: 50%; height: 50%; }
#own { position: fixed; left: 0; top: 60%; width: 30%; height: 20%; background: #fee; }
</style>
<div id="zone">Drop files here</div><input id="field" type="file" multiple>
<div id="own" draggable="true">Drag me</div>
<script>
async function describe(files) {
  const out = [];
  for (const f of files) out.push([f.name, f.type, f.size, await f.text()]);
  return JSON.stringify(out);
}
const zone = document.getElementById('zone');
zone.addEventListener('dragover', (e) => e.preventDefault());
zone.addEventListener('drop', async (e) => {
  e.preventDefault();
  beacon('dropped', await describe(e.dataTransfer.files));
});
document.getElementById('field').addEventListener('change',
                                                  async (e) => beacon('field', await describe(e.target.files)));
document.getElementById('own').addEventListener('dragstart', (e) => {
  e.dataTransfer.setData('text/uri-list', 'file://' + OWN_FILE);
  e.dataTransfer.setData('text/plain', 'file://' + OWN_FILE);
});
</script>"""


class DropTest(ClientTest):
    def file(self, name, content):
        path = os.path.join(self.desktop.home, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def drag_source(self, *paths):
        uris = ["file://" + p for p in paths]
        source = subprocess.Popen([SYSTEM_PYTHON, "-c", DRAG_SOURCE, *uris],
                                  env=self.desktop.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(source.stdout.close)
        self.addCleanup(source.wait, 10)
        self.addCleanup(source.terminate)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        window = wait_until(lambda: (run("xdotool", "search", "--onlyvisible", "--pid",
                                         str(source.pid), "--name", "Files",
                                         check=False).stdout.split() or [None])[0],
                            20, "the drag source's window")
        return window

    @staticmethod
    def drag(start, end):
        """The mouse drags from one point of the screen to another, as a hand does."""
        (x1, y1), (x2, y2) = start, end
        run("xdotool", "mousemove", str(x1), str(y1), "mousedown", "1")
        for i in range(1, 11):
            run("xdotool", "mousemove", str(x1 + (x2 - x1) * i // 10), str(y1 + (y2 - y1) * i // 10))
            time.sleep(0.05)
        time.sleep(0.3)
        run("xdotool", "mousemove", str(x2 + 3), str(y2 + 3))
        time.sleep(0.3)
        run("xdotool", "mouseup", "1")

    def page_with_uploads(self, own_file="/nothing"):
        self.service.app_page("/app", UPLOADS.replace("OWN_FILE", repr(own_file)))
        client = self.started()
        geometry = client.geometry(client.window())
        return client, geometry

    def source_point(self, window):
        x, y, w, h = Client.geometry(window)
        return x + w // 2, y + h // 2

    def test_files_dropped_from_another_program_arrive_with_names_types_and_bytes(self):
        memo = self.file("memo.txt", b"Hearing moved to 14 May\n")
        brief = self.file("brief.html", b"<p>Brief</p>")
        client, (x, y, w, h) = self.page_with_uploads()
        # Only regular files are read: a folder and a device among them are left out.
        source = self.drag_source(memo, self.desktop.downloads, "/dev/zero", brief)
        start = self.source_point(source)

        self.drag(start, (x + w // 4, y + h // 4))
        dropped = wait_until(lambda: self.service.beacons("dropped"), 30, "the drop")[0]["data"]
        self.assertEqual(dropped, '[["memo.txt","text/plain",24,"Hearing moved to 14 May\\n"],'
                                  '["brief.html","text/html",12,"<p>Brief</p>"]]')

        self.drag(start, (x + 3 * w // 4, y + h // 4))
        field = wait_until(lambda: self.service.beacons("field"), 30, "the file field")[0]["data"]
        self.assertEqual(field, dropped)


    def test_a_pages_own_drag_of_a_files_address_reads_nothing(self):
        secret = self.file("secret.txt", b"privileged")
        client, (x, y, w, h) = self.page_with_uploads(own_file=secret)
        client.focus()
        self.drag((x + w // 10, y + 7 * h // 10), (x + w // 4, y + h // 4))
        dropped = wait_until(lambda: self.service.beacons("dropped"), 30, "the drop")[0]["data"]
        self.assertEqual(dropped, "[]")

    def test_a_drop_on_another_sites_frame_gives_it_nothing_and_leaves_nothing_for_the_page(self):
        memo = self.file("memo.txt", b"Hearing moved to 14 May\n")
        frames = Service(port=FRAME_PORT).start()
        self.addCleanup(frames.stop)
        frames.page("/frame", """<!doctype html><body style="margin: 0; height: 100vh"><script>
document.body.addEventListener('dragover', (e) => e.preventDefault());
document.body.addEventListener('drop', (e) => {
  e.preventDefault();
  fetch('/beacon?event=dropped&data=' + e.dataTransfer.files.length);
});
</script></body>""")
        self.service.app_page("/app", UPLOADS.replace("OWN_FILE", "'/nothing'") + f"""
            <iframe src="https://{APP_HOST}:{FRAME_PORT}/frame" style="position: fixed; left: 50%;
            top: 60%; width: 50%; height: 40%; border: 0"></iframe>""")
        client = self.started()
        x, y, w, h = client.geometry(client.window())
        start = self.source_point(self.drag_source(memo))
        self.drag(start, (x + 3 * w // 4, y + 8 * h // 10))
        self.assertEqual(wait_until(lambda: frames.beacons("dropped"), 30, "the frame's drop")[0]
                         ["data"], "0")
        # The page's own drag right after finds no files waiting from the frame's drop.
        client.focus()
        self.drag((x + w // 10, y + 7 * h // 10), (x + w // 4, y + h // 4))
        self.assertEqual(wait_until(lambda: self.service.beacons("dropped"), 30, "the drop")[0]
                         ["data"], "[]")
