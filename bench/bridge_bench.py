"""Bridge round trip: page -> core -> page, measured inside the real program,
against the same round trip through a minimal WebKitGTK page with no core
(bench-minimal-window's "echo" handler, which answers at once on the main
thread), in the same run and the same display.

    bench/bridge.sh BUILD_DIR

Absolute times swing with the machine (idle cores wake slowly), so each
figure is a ratio against the minimal page measured in the same rounds.
Prints, per call, the median of 1,000 sequential calls for both and their
ratio, and the time for 1,000 calls in flight at once with the count of
answers (none may be lost).
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402

ROUNDS = 3
GOAL = 1.3

MEASURE = r"""
const N = 1000;
const call = () => invoke(%(cmd)s, %(args)s).then(() => 0, () => 0);
for (let i = 0; i < 50; i++) await call();  // warm up
// The page's clock ticks in whole milliseconds: time batches of 20 calls and
// take the median of the per-call means.
const BATCH = 20;
const times = [];
for (let b = 0; b < N / BATCH; b++) {
  const start = performance.now();
  for (let i = 0; i < BATCH; i++) await call();
  times.push((performance.now() - start) / BATCH);
}
times.sort((a, b) => a - b);
const startAll = performance.now();
let answered = 0;
await Promise.all(Array.from({length: N}, () => call().then(() => { answered++; })));
const allMs = performance.now() - startAll;
return {median: times[times.length / 2], p90: times[Math.floor(times.length * 0.9)], mean: times.reduce((a, b) => a + b, 0) / times.length,
        inFlightMs: allMs, answered};
"""

# In the program: the page's own bridge.
OURS = "const invoke = window.__BRIMWATER__.invoke;\n"

# In the minimal page: the program bridge's invoke, against the echo handler.
MINIMAL = r"""
(async () => {
  const handler = window.webkit.messageHandlers.echo;
  const invoke = (name, args) =>
    handler.postMessage(JSON.stringify({ cmd: name, args: args === undefined ? {} : args }))
      .then((text) => { const reply = JSON.parse(text); return reply.ok ? reply.value : Promise.reject(reply.value); });
  %(body)s
})().then((r) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify(r)),
          (e) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({error: String(e)})))
    .then(() => window.webkit.messageHandlers.bench.postMessage("quit"));
"""

CASES = [
    ("get_status {} (refused on a pool worker)", "get_status", {}),
    ("app.version (facility, main thread)", "app.version", {}),
]


def minimal_round_trip(build, cmd, args):
    """One run of the measurement in a fresh minimal window."""
    exe = os.path.join(build, "bench-minimal-window")
    script = MINIMAL % {"body": MEASURE % {"cmd": json.dumps(cmd), "args": json.dumps(args)}}
    done = subprocess.run([exe, "--probe", script], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=180)
    for line in done.stdout.splitlines():
        if line.startswith("{"):
            value = json.loads(line)
            if "error" in value:
                raise RuntimeError("minimal page: " + value["error"])
            return value
    raise RuntimeError(f"minimal page gave no figures (exit {done.returncode})")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if not os.access(os.path.join(build, "bench-minimal-window"), os.X_OK):
        print("bench-minimal-window is not built", file=sys.stderr)
        return 1
    session = Session(build, "bench", build)
    try:
        app = session.start()
        time.sleep(3)  # let the page finish its start (splash, first refresh) before timing
        ours = {label: [] for label, _, _ in CASES}
        floor = {label: [] for label, _, _ in CASES}
        lost = False
        # Each round measures the minimal page and the program one after the
        # other, so both see the same load on the machine.
        for _ in range(ROUNDS):
            for label, cmd, args in CASES:
                floor[label].append(minimal_round_trip(build, cmd, args))
                r = app.eval(OURS + MEASURE % {"cmd": json.dumps(cmd), "args": json.dumps(args)}, timeout=120)
                ours[label].append(r)
                lost = lost or r["answered"] != 1000 or floor[label][-1]["answered"] != 1000
        for label, _, _ in CASES:
            o = statistics.median(r["median"] for r in ours[label])
            m = statistics.median(r["median"] for r in floor[label])
            paired = statistics.median(a["median"] / b["median"] for a, b in zip(ours[label], floor[label])
                                       if b["median"] > 0)
            p90 = statistics.median(r["p90"] for r in ours[label])
            in_flight = statistics.median(r["inFlightMs"] for r in ours[label])
            in_flight_floor = statistics.median(r["inFlightMs"] for r in floor[label])
            print(f"bridge round trip, {label}:")
            print(f"  1000 sequential (batches of 20, {ROUNDS} rounds): median {o:.3f} ms, p90 {p90:.3f} ms; "
                  f"minimal page median {m:.3f} ms; paired ratio {paired:.2f} (goal: <= {GOAL} x minimal page)")
            print(f"  1000 in flight: {in_flight:.1f} ms total (minimal page {in_flight_floor:.1f} ms), "
                  f"{min(r['answered'] for r in ours[label])}/1000 answered")
        if lost:
            print("  CALLS LOST")
            return 1
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
