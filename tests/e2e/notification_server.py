"""A desktop notification service for the end-to-end tests: it owns org.freedesktop.Notifications
on the test's private session bus, records every notification it is asked to show, and plays the
user's clicks on them.

Run as a program (in Debian's own Python, whose GObject bindings reach D-Bus), it serves the bus
named by DBUS_SESSION_BUS_ADDRESS, writes one JSON line per call to the file given as its argument,
prints "ready" once it owns the name, and reads commands from its standard input:

    invoke ID KEY     the user clicked the action KEY ("default": the notification itself)

Imported, NotificationServer starts and drives such a process for a test."""

import json
import os
import subprocess
import sys
import time

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
SYSTEM_PYTHON = "/usr/bin/python3"

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


class NotificationServer:
    """The service as a test sees it: started on the desktop's bus before the client, it lists the
    notifications shown so far and clicks them."""

    def __init__(self, desktop):
        self.log_path = os.path.join(desktop.home, "notifications.jsonl")
        env = desktop.env()
        self.proc = subprocess.Popen([SYSTEM_PYTHON, os.path.abspath(__file__), self.log_path],
                                     env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            self.stop()
            raise AssertionError(f"the notification service did not start: {line!r}")

    def calls(self):
        try:
            with open(self.log_path) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def shown(self):
        """The notifications shown, oldest first, each with the id the service gave it."""
        return [c for c in self.calls() if c["call"] == "Notify"]

    def closed(self):
        return [c["id"] for c in self.calls() if c["call"] == "CloseNotification"]

    def wait_shown(self, count=1, timeout=20):
        deadline = time.monotonic() + timeout
        while len(self.shown()) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {count} notification(s): "
                                     f"{self.shown()}")
            time.sleep(0.05)
        return self.shown()

    def invoke(self, notification, key="default"):
        self.proc.stdin.write(f"invoke {notification['id']} {key}\n")
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        for stream in (self.proc.stdin, self.proc.stdout):
            stream.close()


def plain(value):
    """A D-Bus value as JSON can hold it; images and other binary hints as their type only."""
    if isinstance(value, (str, int, float, bool)) or value is None:
        return value
    if isinstance(value, (list, tuple)):
        if value and all(isinstance(v, int) for v in value):
            return f"<{len(value)} numbers>"
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return repr(value)


def serve(log_path):
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    counter = iter(range(1, 1 << 31))

    def record(entry):
        with open(log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def emit(signal, *args):
        types = {"NotificationClosed": "(uu)", "ActionInvoked": "(us)"}[signal]
        bus.emit_signal(None, PATH, NAME, signal, GLib.Variant(types, args))

    def on_call(connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "orvane tests", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces_id, icon, summary, body, actions, hints, timeout = args
            nid = replaces_id or next(counter)
            record({"call": "Notify", "id": nid, "app_name": app_name, "replaces_id": replaces_id,
                    "icon": icon, "summary": summary, "body": body,
                    "actions": dict(zip(actions[1::2], actions[0::2])),
                    "hints": plain(hints), "sender": sender})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            record({"call": "CloseNotification", "id": args[0]})
            invocation.return_value(None)
            emit("NotificationClosed", args[0], 3)

    bus.register_object(PATH, info, on_call, None, None)

    def on_command(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        # The key, the rest of the line, can hold spaces: it names a file.
        words = line.rstrip("\n").split(" ", 2)
        if len(words) == 3 and words[0] == "invoke":
            # As a desktop does: the click, then the notification goes away.
            emit("ActionInvoked", int(words[1]), words[2])
            emit("NotificationClosed", int(words[1]), 2)
        return True

    def on_acquired(connection, name):
        print("ready", flush=True)

    def on_lost(connection, name):
        print("name lost", flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_command)
    loop.run()


if __name__ == "__main__":
    serve(sys.argv[1])
