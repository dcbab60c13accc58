"""How the program sets up the engine under it. The web views draw without the GPU, so the
program's own process never loads EGL (asking the GPU's name would load it on the first page's
path), while pages can still draw with WebGL in their own process. A program opened from
the window starts with the user's engine settings, not with those the program chose itself."""

from harness import ClientTest, wait_until

# What a process maps once it has initialised EGL through Mesa, with or without a GPU. (GLX is
# another matter: the first GTK program on an X server loads it once to choose its visuals, and
# leaves its choice on the root window for every later one.)
MESA_EGL = "libEGL_mesa"

WEBGL_PAGE = """<canvas id="c" width="4" height="4"></canvas>
<script>
addEventListener('load', () => {
  const gl = document.getElementById('c').getContext('webgl');
  let pixel = 'no context';
  if (gl) {
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const p = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
    pixel = p.join(',');
  }
  beacon('webgl', pixel);
});
addEventListener('keydown', e => {
  if (e.key === '1') { e.preventDefault(); window.open('https://elsewhere.test/page'); }
});
</script>"""


class EngineTest(ClientTest):
    def test_the_program_never_loads_egl_and_pages_still_draw_with_webgl(self):
        self.service.app_page("/app", WEBGL_PAGE)
        client = self.started()
        drawn = wait_until(lambda: self.service.beacons("webgl"), 20, "the page's WebGL report")
        self.assertEqual(drawn[0]["data"], "255,0,0,255")
        with open(f"/proc/{client.proc.pid}/maps") as f:
            mapped = {line.split()[-1] for line in f if "/" in line}
        self.assertEqual(sorted(m for m in mapped if MESA_EGL in m), [])

    def test_a_program_opened_from_the_window_gets_the_users_engine_settings(self):
        self.service.app_page("/app", WEBGL_PAGE)
        # Nothing of the user's: none of the program's own choices reach the browser. One of the
        # user's: it reaches the browser as the user set it.
        for users, expected in (({}, []),
                                ({"WEBKIT_DISABLE_DMABUF_RENDERER": "1"},
                                 ["WEBKIT_DISABLE_DMABUF_RENDERER=1"])):
            with self.subTest(users=users):
                opened = len(self.desktop.opened_env())
                client = self.started(extra_env=users)
                client.focus()
                client.key("1")
                wait_until(lambda: len(self.desktop.opened_env()) > opened, 30,
                           "the address to be opened")
                # The next start must be a program of its own, not a hand-over to this one.
                client.stop()
                self.assertEqual(self.desktop.opened()[opened], "https://elsewhere.test/page")
                self.assertEqual(self.desktop.opened_env()[opened], expected)
