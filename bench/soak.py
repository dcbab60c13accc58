"""The soak's driver; bench/soak.sh runs it inside the test namespace."""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import APP_HOST, APP_URL, Client, Desktop, Service, run, state_file, wait_until  # noqa: E402
from app_shape import Application  # noqa: E402

PARSER = argparse.ArgumentParser(description=__doc__)
PARSER.add_argument("seconds", nargs="?", type=float, default=180.0)
PARSER.add_argument("seed", nargs="?", type=int, default=20261215)
PARSER.add_argument("--app", action="store_true",
                    help="the service serves the benchmark's single-page application at every /app address")
PARSER.add_argument("--idle-every", type=float, default=0, metavar="S",
                    help="every S seconds stop for --idle seconds and measure the tree's idle CPU "
                         "(default: every 60 s with --app, never without)")
PARSER.add_argument("--idle", type=float, default=20.0, metavar="S")
PARSER.add_argument("--settle", type=float, default=5.0, metavar="S",
                    help="the first S seconds of each pause are left out of its idle figures: the "
                         "last actions' work (collections, writes, worker threads ending) goes on "
                         "for a while after them")
PARSER.add_argument("--after", type=float, default=300.0, metavar="S",
                    help="memory growth is measured from this second of the soak to its end")
ARGS = PARSER.parse_args()
DURATION, SEED = ARGS.seconds, ARGS.seed
IDLE_EVERY = ARGS.idle_every or (60.0 if ARGS.app else 0)
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CLK_TCK = os.sysconf("SC_CLK_TCK")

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


def cpu_and_switches(pid):
    """The tree's CPU time in seconds (with what its processes reaped), and each thread's context
    switches by (pid, thread): each one a wake-up of a thread that had slept or been preempted."""
    cpu, switches = 0, {}
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/stat", "rb") as f:
                raw = f.read().decode("utf-8", "replace")
            cpu += sum(int(v) for v in raw[raw.rindex(")") + 2:].split()[11:15])
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/status") as f:
                    switches[(p, task)] = sum(int(line.split()[1]) for line in f if line.startswith(
                        ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except (OSError, ValueError):
            pass
    return cpu / CLK_TCK, switches


def idle_figures(pid, seconds, settle=5.0):
    """CPU seconds and wake-ups of the tree over `seconds` of nothing happening, after `settle`
    seconds for the last action's work to end. Wake-ups are counted over the threads alive at both
    ends; a thread that came or went in between is left out rather than counted from zero."""
    time.sleep(settle)
    cpu0, before = cpu_and_switches(pid)
    time.sleep(seconds - settle)
    cpu1, after = cpu_and_switches(pid)
    wakes = sum(after[k] - before[k] for k in after.keys() & before.keys())
    return cpu1 - cpu0, wakes, seconds - settle


def bare_engine_idle(service, root, seconds):
    """The sandboxed bare engine on the same application, idle as long: what the client's idle
    is held against."""
    desktop = Desktop(os.path.join(root, "bare"))
    since = len(service.log())
    proc = subprocess.Popen([MINIBROWSER, "--enable-sandbox", APP_URL], env=desktop.env(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: any(r["path"] == "/beacon" and r["params"].get("event") == "ready"
                               for r in service.log()[since:]), 60, "the bare engine's ready mark")
        # Its first start in a new home rebuilds the GStreamer registry and compiles shaders;
        # a user's engine has done that long before.
        time.sleep(20)
        # It has had 20 s already; a short pause still leaves it half its length to measure.
        return idle_figures(proc.pid, seconds, min(5.0, seconds / 2))
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        desktop.close()


def pss_by_process(pid, field="Pss:"):
    """PSS in KiB of each process of the tree, summed by the process's name. With "Pss_Anon:",
    only the anonymous part: the share of library pages in PSS falls and rises as other programs
    on the machine map the same libraries (other engines running), anonymous memory does not."""
    by = {}
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(field):
                        by[name] = by.get(name, 0) + int(line.split()[1])
        except OSError:
            pass
    return by


def pss_kib(pid):
    return sum(pss_by_process(pid).values())


def main():
    rng = random.Random(SEED)
    root = os.environ["ORVANE_E2E_WORK"]
    service = Service().start()
    # Every visit to the vault starts a download of the same file name, so names pile up.
    service.page("/files/report.pdf", REPORT, "application/pdf",
                 {"Content-Disposition": 'attachment; filename="report.pdf"'})
    if ARGS.app:
        application = Application().install(service)
    else:
        service.app_page("/app/vault", "<script>addEventListener('load', () => {"
                         "const a = document.createElement('a'); a.href = '/files/report.pdf';"
                         "document.body.append(a); a.click(); });</script>")
    desktop = Desktop(root)
    original = os.path.join(desktop.downloads, "report.pdf")
    with open(original, "wb") as f:
        f.write(b"the user's own report, never to be overwritten\n")

    client = Client(desktop).start()
    if ARGS.app:
        wait_until(lambda: any(b.get("href", "").endswith("/app") for b in service.beacons("ready")), 60,
                   "the application's first screen")
    else:
        service.wait_load("/app", timeout=60)
    window = client.focus()
    counts = {"menu": 0, "zoom": 0, "move": 0}
    samples = []
    idles = []
    paused_for = 0.0
    start = time.monotonic()
    next_sample = start
    next_idle = start + IDLE_EVERY if IDLE_EVERY else float("inf")
    while time.monotonic() - start < DURATION:
        if time.monotonic() >= next_sample:
            samples.append((round(time.monotonic() - start), pss_kib(client.proc.pid)))
            # Not the samples a pause skipped, all at once after it: one every 10 s of actions.
            while next_sample <= time.monotonic():
                next_sample += 10
        if time.monotonic() >= next_idle:
            paused = time.monotonic()
            idles.append(idle_figures(client.proc.pid, ARGS.idle, ARGS.settle))
            # The tree at the end of a pause, its caches trimmed and no page zoomed far in at
            # that moment: the day's memory with the least noise.
            by = pss_by_process(client.proc.pid)
            anon = pss_by_process(client.proc.pid, "Pss_Anon:")
            idles[-1] += (round(paused - start), sum(by.values()), sum(anon.values()))
            # A long soak is watched as it goes: each pause's figures when it ends, with the
            # memory by process, so that growth can be told to the web, network or own process.
            print(f"pause at {idles[-1][3]} s: CPU {idles[-1][0]:.3f} s, wake-ups {idles[-1][1]} "
                  f"over {idles[-1][2]:.0f} s; PSS at its end {idles[-1][4]} KiB (" +
                  ", ".join(f"{n} {v}" for n, v in sorted(by.items(), key=lambda i: -i[1])) +
                  f"), of it anonymous {idles[-1][5]} KiB (" +
                  ", ".join(f"{n} {v}" for n, v in sorted(anon.items(), key=lambda i: -i[1])) + ")",
                  file=sys.stderr, flush=True)
            paused_for += time.monotonic() - paused
            next_idle = time.monotonic() + IDLE_EVERY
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
    # From the end of the first minutes, once caches have filled, to the end of the day: medians
    # of two minutes each, as a sample taken at a high zoom level holds far larger tiles.
    settled = [v for t, v in samples if ARGS.after <= t < ARGS.after + 120]
    end = [v for t, v in samples if t >= samples[-1][0] - 120]
    growth_after = (statistics.median(end) - statistics.median(settled)) / statistics.median(settled) \
        if settled and samples[-1][0] >= ARGS.after + 240 else None
    bare = bare_engine_idle(service, root, ARGS.idle) if ARGS.app and idles else None
    print(f"seed {SEED}, {DURATION:.0f} s, of which {DURATION - paused_for:.0f} s of actions")
    print(f"events: {counts['menu']} menu shortcuts, {counts['zoom']} zoom changes, "
          f"{counts['move']} window moves and resizes")
    print(f"service: {len(requests)} page requests, "
          f"{sum(1 for r in requests if r['path'] == '/files/report.pdf')} downloads served")
    print(f"downloads: {len(files)} files, {len(complete)} complete copies, "
          f"original untouched: {original_kept}, names unique: {len(files) == len(set(files))}")
    print("PSS of the process tree (KiB) by second: " +
          ", ".join(f"{t}:{v}" for t, v in samples))
    print(f"PSS middle third {middle:.0f} KiB, last third {last:.0f} KiB, growth {growth:+.1%}")
    if growth_after is not None:
        print(f"PSS median from {ARGS.after:.0f} s to {ARGS.after + 120:.0f} s {statistics.median(settled):.0f} KiB, "
              f"in the last 120 s {statistics.median(end):.0f} KiB: growth {growth_after:+.1%}")
    else:
        print(f"PSS growth after {ARGS.after:.0f} s: not measured, the soak was too short")
    if idles:
        per30 = lambda cpu, wakes, span, *_: (cpu * 30 / span, wakes * 30 / span)
        mine = [per30(*i) for i in idles]
        print(f"idle between actions ({len(idles)} pauses of {ARGS.idle:.0f} s, the first {ARGS.settle:.0f} s of each left out), "
              f"per 30 s: client CPU median {statistics.median(c for c, _ in mine):.3f} s "
              f"(max {max(c for c, _ in mine):.3f}), wake-ups median {statistics.median(w for _, w in mine):.0f}")
        print("each pause, per 30 s: " + ", ".join(
            f"{i[3]}:{c:.3f}/{w:.0f}" for i, (c, w) in zip(idles, mine)) + " (second: CPU s/wake-ups)")
        print("PSS at the end of each pause (KiB) by second: " +
              ", ".join(f"{i[3]}:{i[4]}" for i in idles))
        for what, k in (("PSS", 4), ("anonymous PSS", 5)):
            quiet = [i[k] for i in idles if i[3] >= ARGS.after]
            if len(quiet) >= 6:
                # Thirds, not single pauses: one pause's figure is some 10 % up or down from the next.
                n = len(quiet) // 3
                first, last = statistics.median(quiet[:n]), statistics.median(quiet[-n:])
                print(f"{what} at the end of a pause, median of the first {n} after {ARGS.after:.0f} s "
                      f"{first:.0f} KiB, of the last {n} {last:.0f} KiB: growth {(last - first) / first:+.1%}")
        if bare:
            cpu, wakes = per30(*bare)
            print(f"the sandboxed bare engine idle on the same application, per 30 s: CPU {cpu:.3f} s, "
                  f"wake-ups {wakes:.0f}")
    print(f"alive at the end: {alive}; exit status {status}; state file labels: {sorted(state)}")
    ok = alive and status == 0 and original_kept and "main" in state and growth < 0.10 and \
        (growth_after is None or growth_after <= 0.10)
    service.stop()
    desktop.close()
    raise SystemExit(0 if ok else 1)


if __name__ == "__main__":
    main()
