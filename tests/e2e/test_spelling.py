from harness import ClientTest, accessible_nodes, run, wait_until

# A text field filling the page that reports where a click lands in it, so that the test can
# tell where on the screen the page's text is.
PAGE = """<textarea id="note"
  style="position:fixed; left:0; top:0; width:100%; height:100%; margin:0; padding:0; border:0;
         font: 48px/60px sans-serif"></textarea>
<script>
document.getElementById('note').addEventListener(
    'mousedown', (e) => beacon('pointer', e.clientX + ',' + e.clientY));
</script>"""


class SpellingTest(ClientTest):
    def context_menu_on_typed_word(self, word, extra_env):
        """The items of the context menu of `word`, typed into a text field of the service."""
        loads, clicks = len(self.service.beacons("load")), len(self.service.beacons("pointer"))
        client = self.client(accessible=True, extra_env=extra_env)
        self.service.wait_load("/app", after=loads)
        x, y, _, _ = client.geometry(client.window())
        client.focus()
        # A click into the field, which also shows where the page's corner is on the screen.
        client.click(x + 300, y + 300)
        pointer = wait_until(lambda: self.service.beacons("pointer")[clicks:], 20,
                             "the page to see a click")
        page_x, page_y = map(int, pointer[-1]["data"].split(","))
        left, top = x + 300 - page_x, y + 300 - page_y
        client.type(word + " ")
        # The right button inside the word, on the first line.
        run("xdotool", "mousemove", str(left + 30), str(top + 30), "click", "3")

        def menu():
            # The context menu is a window of its own; the menu bar's menus are not.
            tree = client.accessible_tree()
            popups = [w for w in tree["children"] if w["role"] == "window"] if tree else []
            items = [n["name"] for w in popups for n in accessible_nodes(w, "menu item")]
            return items or None
        return wait_until(menu, 30, "the context menu", interval=0.5)

    def test_a_misspelt_word_gets_suggestions_in_the_locales_languages_with_a_dictionary(self):
        # English has a dictionary installed, French none: nothing is checked against the words of
        # another language.
        cases = [({"LANG": "C.UTF-8"}, True), ({"LANG": "en_GB.UTF-8"}, True),
                 ({"LANG": "fr_FR.UTF-8"}, False)]
        self.service.app_page("/app", PAGE)
        for env, checked in cases:
            with self.subTest(env=env):
                try:
                    items = self.context_menu_on_typed_word("speling", env)
                    self.assertEqual("spelling" in items, checked, items)
                finally:
                    # One instance at a time: a second would only bring the first to the front.
                    self.clients[-1].stop()
