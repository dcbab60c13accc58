from harness import ClientTest, wait_until


class FramesTest(ClientTest):
    def test_frames_load_in_place_and_only_the_page_itself_is_sent_to_the_browser(self):
        # An embedded frame on another host belongs to the page: it must not send the user to
        # the browser. The page's own scripted move to another site must.
        self.service.app_page("/app", """
            <iframe src="https://frames.test/widget"></iframe>
            <iframe src="/app/inner"></iframe>""")
        self.service.app_page("/app/matters", """<script>
            addEventListener('load', () => setTimeout(() => {
              location.href = 'https://elsewhere.test/after-load'; }, 300));</script>""")
        client = self.started("/app")
        self.service.wait_request("/app/inner")
        client.focus()
        client.key("ctrl+2")
        self.service.wait_load("/app/matters")
        wait_until(lambda: "https://elsewhere.test/after-load" in self.desktop.opened(), 20,
                   "the scripted move to reach the browser")
        self.assertNotIn("https://frames.test/widget", self.desktop.opened())
        self.assertEqual(len(client.windows()), 1)
