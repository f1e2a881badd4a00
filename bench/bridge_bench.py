"""Bridge round trip: page -> core -> page, measured inside the real program.

    bench/bridge.sh BUILD_DIR

Prints the median and 90th percentile of 1,000 sequential calls, and the time
for 1,000 calls in flight at once with the count of answers (none may be lost).
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402

MEASURE = r"""
const N = 1000;
const call = () => window.__BRIMWATER__.invoke(%(cmd)s, %(args)s).then(() => 0, () => 0);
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

CASES = [
    ("get_status {} (worker pool when built, else refused on the main thread)", "get_status", {}),
    ("app.version (facility, main thread)", "app.version", {}),
]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    session = Session(build, "bench", build)
    try:
        app = session.start()
        time.sleep(3)  # let the page finish its start (splash, first refresh) before timing
        for label, cmd, args in CASES:
            r = app.eval(MEASURE % {"cmd": json.dumps(cmd), "args": json.dumps(args)}, timeout=120)
            print(f"bridge round trip, {label}:")
            print(f"  1000 sequential (batches of 20): median {r['median']:.3f} ms, p90 {r['p90']:.3f} ms, mean {r['mean']:.3f} ms"
                  f"  (goal: median < 0.3 ms)")
            print(f"  1000 in flight: {r['inFlightMs']:.1f} ms total, {r['answered']}/1000 answered")
            if r["answered"] != 1000:
                print("  CALLS LOST")
                return 1
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
