"""The soak's driver; bench/soak.sh runs it inside the test namespace."""

import json
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import APP_HOST, Client, Desktop, Service, run, state_file, wait_until  # noqa: E402

DURATION = float(sys.argv[1]) if len(sys.argv) > 1 else 180.0
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 20261215

SHORTCUTS = ["ctrl+1", "ctrl+2", "ctrl+3", "ctrl+4", "ctrl+5", "ctrl+6", "ctrl+n",
             "ctrl+shift+n", "ctrl+u", "ctrl+comma", "ctrl+r"]
ZOOM = ["ctrl+equal", "ctrl+minus", "ctrl+0"]
REPORT = b"%PDF-1.4 soak report\n" + bytes(range(256)) * 64


def tree(pid):
    """The process and all its descendants."""
    pids, frontier = {pid}, [pid]
    while frontier:
        parent = frontier.pop()
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        for c in children:
            if c not in pids:
                pids.add(c)
                frontier.append(c)
    return pids


def pss_kib(pid):
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def main():
    rng = random.Random(SEED)
    root = os.environ["ORVANE_E2E_WORK"]
    service = Service().start()
    # Every visit to the vault starts a download of the same file name, so names pile up.
    service.page("/files/report.pdf", REPORT, "application/pdf",
                 {"Content-Disposition": 'attachment; filename="report.pdf"'})
    service.app_page("/app/vault", "<script>addEventListener('load', () => {"
                     "const a = document.createElement('a'); a.href = '/files/report.pdf';"
                     "document.body.append(a); a.click(); });</script>")
    desktop = Desktop(root)
    original = os.path.join(desktop.downloads, "report.pdf")
    with open(original, "wb") as f:
        f.write(b"the user's own report, never to be overwritten\n")

    client = Client(desktop).start()
    service.wait_load("/app", timeout=60)
    window = client.focus()
    counts = {"menu": 0, "zoom": 0, "move": 0}
    samples = []
    start = time.monotonic()
    next_sample = start
    while time.monotonic() - start < DURATION:
        if time.monotonic() >= next_sample:
            samples.append((round(time.monotonic() - start), pss_kib(client.proc.pid)))
            next_sample += 10
        if not client.alive():
            raise SystemExit("the client died during the soak")
        roll = rng.random()
        if roll < 0.55:
            run("xdotool", "key", rng.choice(SHORTCUTS), check=False)
            counts["menu"] += 1
        elif roll < 0.85:
            run("xdotool", "key", rng.choice(ZOOM), check=False)
            counts["zoom"] += 1
        else:
            run("xdotool", "windowmove", window, str(rng.randrange(0, 600)),
                str(rng.randrange(0, 300)), check=False)
            run("xdotool", "windowsize", window, str(rng.randrange(1000, 1700)),
                str(rng.randrange(680, 1000)), check=False)
            counts["move"] += 1
            client.focus(window)
        time.sleep(rng.uniform(0.005, 0.03))

    alive = client.alive()
    # Let downloads in flight finish before judging the folder.
    time.sleep(3)
    samples.append((round(time.monotonic() - start), pss_kib(client.proc.pid)))
    files = sorted(os.listdir(desktop.downloads))
    with open(original, "rb") as f:
        original_kept = f.read() == b"the user's own report, never to be overwritten\n"
    complete = [n for n in files if n != "report.pdf"
                and os.path.getsize(os.path.join(desktop.downloads, n)) == len(REPORT)]
    client.focus(window)
    client.key("alt+F4")
    status = client.wait_exit(30)
    with open(state_file(desktop)) as f:
        state = json.load(f)
    requests = service.page_requests()

    third = max(1, len(samples) // 3)
    middle = statistics.mean(v for _, v in samples[third:2 * third] or samples)
    last = statistics.mean(v for _, v in samples[2 * third:] or samples)
    growth = (last - middle) / middle if middle else 0.0
    print(f"seed {SEED}, {DURATION:.0f} s")
    print(f"events: {counts['menu']} menu shortcuts, {counts['zoom']} zoom changes, "
          f"{counts['move']} window moves and resizes")
    print(f"service: {len(requests)} page requests, "
          f"{sum(1 for r in requests if r['path'] == '/files/report.pdf')} downloads served")
    print(f"downloads: {len(files)} files, {len(complete)} complete copies, "
          f"original untouched: {original_kept}, names unique: {len(files) == len(set(files))}")
    print("PSS of the process tree (KiB) by second: " +
          ", ".join(f"{t}:{v}" for t, v in samples))
    print(f"PSS middle third {middle:.0f} KiB, last third {last:.0f} KiB, growth {growth:+.1%}")
    print(f"alive at the end: {alive}; exit status {status}; state file labels: {sorted(state)}")
    ok = alive and status == 0 and original_kept and "main" in state and growth < 0.10
    service.stop()
    desktop.close()
    raise SystemExit(0 if ok else 1)


if __name__ == "__main__":
    main()
