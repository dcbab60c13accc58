from harness import ClientTest, Screenshot, accessible_nodes, wait_until

HIGHLIGHT = "ffff00"

# Three matches of "retainer" in three places, and the page reporting where its selection is (the
# find bar selects the match it is on) and which keys reach it.
PAGE = """
<p id="m1">Retainer agreement</p>
<p id="m2">The RETAINER is due</p>
<p id="m3">A second retainer</p>
<script>
document.addEventListener('selectionchange', () => {
  const s = document.getSelection();
  if (s.rangeCount && s.toString())
    beacon('selected', s.anchorNode.parentElement.id + ':' + s.toString());
});
document.addEventListener('keydown', (e) => beacon('key', e.key));
</script>"""


class FindTest(ClientTest):
    def selected(self, after):
        return [b["data"] for b in self.service.beacons("selected")[after:]]

    def typed_in_page(self):
        """Characters the page received; modifiers pressed for a shortcut reach it as well."""
        return [b["data"] for b in self.service.beacons("key") if len(b["data"]) == 1]

    def status(self, client):
        """The find bar's count, as assistive technology reads it; None while not shown."""
        tree = client.accessible_tree()
        if not tree:
            return None
        texts = [n["text"] for n in accessible_nodes(tree, "label")
                 if n["text"] == "No matches" or " of " in n["text"]]
        return texts[0] if texts else None

    def test_find_highlights_as_you_type_steps_through_matches_and_esc_returns_to_the_page(self):
        self.service.app_page("/app", PAGE)
        client = self.client(accessible=True)
        self.service.wait_load("/app")
        client.focus()
        client.key("ctrl+f")
        client.type("retainer")
        wait_until(lambda: self.selected(0) and self.selected(0)[-1] == "m1:Retainer", 20,
                   "the first match to be selected as the text is typed")
        wait_until(lambda: self.status(client) == "1 of 3", 30, "the count", interval=0.5)
        self.assertEqual(self.typed_in_page(), [], "the typing went to the find bar")
        window = client.geometry(client.window())
        wait_until(lambda: Screenshot().find(HIGHLIGHT, window), 20, "the matches to be highlighted")

        steps = [(["Return"], "m2:RETAINER", "2 of 3"), (["Return"], "m3:retainer", "3 of 3"),
                 (["Return"], "m1:Retainer", "1 of 3"), (["shift+Return"], "m3:retainer", "3 of 3"),
                 (["ctrl+g"], "m1:Retainer", "1 of 3"), (["ctrl+shift+g"], "m3:retainer", "3 of 3")]
        for keys, match, count in steps:
            with self.subTest(keys=keys):
                seen = len(self.service.beacons("selected"))
                client.key(*keys)
                wait_until(lambda: self.selected(seen) and self.selected(seen)[-1] == match, 20,
                           f"{match} to be selected")
                wait_until(lambda: self.status(client) == count, 30, count, interval=0.5)

        client.key("ctrl+a", "BackSpace")
        client.type("bailiff")
        wait_until(lambda: self.status(client) == "No matches", 30, "no matches", interval=0.5)

        client.key("Escape")
        wait_until(lambda: self.status(client) is None, 30, "the find bar to close", interval=0.5)
        wait_until(lambda: not Screenshot().find(HIGHLIGHT, window), 20, "the highlights to go")
        client.key("x")
        wait_until(lambda: self.typed_in_page() == ["x"], 20, "the page to have the keyboard again")
