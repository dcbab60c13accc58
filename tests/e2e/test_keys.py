"""The keys every program's window answers beside its menu: F5 reloads, Ctrl+F5 and Shift+F5
fetch the page afresh, and Ctrl + wheel zooms by the menu's own steps."""

from harness import ClientTest, run, wait_until


def width(beacon):
    return int(beacon["data"].split("x")[0])


class KeysTest(ClientTest):
    def test_f5_reloads_and_ctrl_or_shift_f5_reloads_past_the_cache(self):
        # A script the page may keep for an hour: how each reload asks for it shows whether the
        # cache was passed by.
        self.service.app_page("/app", '<script src="/kept.js"></script>')
        self.service.page("/kept.js", "1;", content_type="text/javascript",
                          headers={"Cache-Control": "max-age=3600"})
        client = self.started("/app")
        client.focus()
        for keys, fresh in (("ctrl+F5", True), ("F5", False), ("shift+F5", True), ("F5", False)):
            with self.subTest(keys=keys):
                seen = len(self.service.beacons("load"))
                requests = len(self.service.page_requests())
                client.key(keys)
                self.service.wait_load("/app", after=seen)
                script = self.service.wait_request("/kept.js", after=requests)
                # A reload revalidates; one past the cache asks every cache on the way for a new
                # copy.
                self.assertEqual("no-cache" in script["cache"], fresh, script["cache"])

    def test_ctrl_wheel_zooms_by_the_menus_steps_and_ctrl_equal_goes_on_from_there(self):
        client = self.started()
        x, y, w, h = client.geometry(client.focus())
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2))

        def zoom(action, factor):
            seen = len(self.service.beacons("resize"))
            action()
            expected = 1440 / factor
            wait_until(lambda: any(abs(width(b) - expected) <= 1
                                   for b in self.service.beacons("resize")[seen:]),
                       20, f"the page to be {expected:.0f} px wide")

        def wheel(button):
            return lambda: run("xdotool", "keydown", "ctrl", "click", button, "keyup", "ctrl")

        zoom(wheel("4"), 1.1)
        zoom(wheel("4"), 1.2)
        zoom(lambda: client.key("ctrl+equal"), 1.3)
        zoom(wheel("5"), 1.2)
        zoom(lambda: client.key("ctrl+0"), 1.0)
        zoom(wheel("5"), 0.9)
        zoom(lambda: client.key("ctrl+minus"), 0.8)
