import sys, time, json
from harness import *
class T(ClientTest):
    service_up = False
    def test_bridge(self):
        c = self.client()
        time.sleep(4)
        print(c.windows())
