import os
import subprocess

from harness import OTHER_ADDRESS, ClientTest, Service


class BridgeTest(ClientTest):
    def test_page_bridge_through_the_real_backend(self):
        # Another site, whose frame asks the user something.
        other = Service(address=OTHER_ADDRESS).start()
        self.addCleanup(other.stop)
        other.page("/confirm", "<!doctype html><script>"
                   "parent.postMessage(confirm('Your session has expired'), '*');</script>")
        binary = os.path.join(os.path.dirname(os.environ["ORVANE_BIN"]), "orvane_gtk_tests")
        env = self.desktop.env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.desktop.bus_address
        result = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout[-6000:] + result.stderr[-3000:])
