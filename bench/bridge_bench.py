"""Bridge round trip: page -> core -> page, measured inside the real program,
against the same round trip through a minimal WebKitGTK page with no core
(bench-minimal-window's "echo" handler, which answers at once on the main
thread), in the same run and the same display.

    bench/bridge.sh BUILD_DIR

Absolute times swing with the machine (idle cores wake slowly), so each
figure is a ratio against the minimal page measured in the same rounds.
The two take turns of 200 sequential calls each; printed per call are the
medians of both, the median of the per-turn ratios, and the time for 1,000
calls in flight at once with the count of answers (none may be lost).
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402

ROUNDS = 15
GOAL = 1.3

# One turn of the measurement, the same in both pages: ten batches of 20
# sequential calls (the page's clock ticks in whole milliseconds, so calls
# are timed in batches and the median of the per-call means is taken), or
# 1,000 calls in flight at once.
SEGMENT = r"""
async function segment(invoke, cmd, args, inFlight) {
  const call = () => invoke(cmd, args).then(() => 0, () => 0);
  if (inFlight) {
    const start = performance.now();
    let answered = 0;
    await Promise.all(Array.from({length: 1000}, () => call().then(() => { answered++; })));
    return {inFlightMs: performance.now() - start, answered};
  }
  for (let i = 0; i < 20; i++) await call();  // warm up
  const times = [];
  for (let b = 0; b < 10; b++) {
    const start = performance.now();
    for (let i = 0; i < 20; i++) await call();
    times.push((performance.now() - start) / 20);
  }
  times.sort((a, b) => a - b);
  return {median: (times[4] + times[5]) / 2, p90: times[8]};
}
"""

# In the minimal page: the program bridge's invoke against the echo handler,
# one turn each time the driver says which.
MINIMAL = SEGMENT + r"""
(async () => {
  const gate = window.webkit.messageHandlers.gate;
  const handler = window.webkit.messageHandlers.echo;
  const invoke = (name, args) =>
    handler.postMessage(JSON.stringify({ cmd: name, args: args === undefined ? {} : args }))
      .then((text) => { const reply = JSON.parse(text); return reply.ok ? reply.value : Promise.reject(reply.value); });
  for (;;) {
    const turn = JSON.parse(await gate.postMessage("ready"));
    if (turn.quit) break;
    const r = await segment(invoke, turn.cmd, turn.args, turn.inFlight);
    window.webkit.messageHandlers.bench.postMessage(JSON.stringify(r));
  }
})().catch((e) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({error: String(e)})))
    .then(() => window.webkit.messageHandlers.bench.postMessage("quit"));
"""

CASES = [
    ("get_status {} (refused on a pool worker)", "get_status", {}),
    ("app.version (facility, main thread)", "app.version", {}),
]


class MinimalPage:
    """bench-minimal-window, taking one turn at a time."""

    def __init__(self, build):
        exe = os.path.join(build, "bench-minimal-window")
        self.proc = subprocess.Popen([exe, "--probe", MINIMAL], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)

    def _line(self):
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError(f"the minimal page ended (exit {self.proc.poll()})")
        return line.strip()

    def turn(self, **spec):
        while self._line() != "ready":
            pass
        self.proc.stdin.write(json.dumps(spec) + "\n")
        self.proc.stdin.flush()
        if spec.get("quit"):
            return None
        value = json.loads(self._line())
        if "error" in value:
            raise RuntimeError("minimal page: " + value["error"])
        return value

    def close(self):
        try:
            self.turn(quit=True)
            self.proc.wait(timeout=30)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if not os.access(os.path.join(build, "bench-minimal-window"), os.X_OK):
        print("bench-minimal-window is not built", file=sys.stderr)
        return 1
    session = Session(build, "bench", build)
    minimal = None
    try:
        app = session.start()
        minimal = MinimalPage(build)
        time.sleep(3)  # let the page finish its start (splash, first refresh) before timing

        def ours(cmd, args, in_flight):
            js = SEGMENT + "return await segment(window.__BRIMWATER__.invoke, %s, %s, %s);" % (
                json.dumps(cmd), json.dumps(args), json.dumps(in_flight))
            return app.eval(js, timeout=120)

        lost = False
        for label, cmd, args in CASES:
            # Turns alternate between the two pages, a fraction of a second
            # each, so both see the same load and the same waking cores.
            pairs = []
            for _ in range(ROUNDS):
                floor = minimal.turn(cmd=cmd, args=args, inFlight=False)
                pairs.append((ours(cmd, args, False), floor))
            floor_all = minimal.turn(cmd=cmd, args=args, inFlight=True)
            ours_all = ours(cmd, args, True)
            o = statistics.median(a["median"] for a, _ in pairs)
            m = statistics.median(b["median"] for _, b in pairs)
            paired = statistics.median(a["median"] / b["median"] for a, b in pairs if b["median"] > 0)
            p90 = statistics.median(a["p90"] for a, _ in pairs)
            print(f"bridge round trip, {label}:")
            print(f"  sequential ({ROUNDS} turns of 200 calls, batches of 20): median {o:.3f} ms, p90 {p90:.3f} ms; "
                  f"minimal page median {m:.3f} ms; paired ratio {paired:.2f} (goal: <= {GOAL} x minimal page)")
            print(f"  1000 in flight: {ours_all['inFlightMs']:.1f} ms total (minimal page "
                  f"{floor_all['inFlightMs']:.1f} ms), {ours_all['answered']}/1000 answered")
            lost = lost or ours_all["answered"] != 1000 or floor_all["answered"] != 1000
        if lost:
            print("  CALLS LOST")
            return 1
        return 0
    finally:
        if minimal:
            minimal.close()
        session.close()


if __name__ == "__main__":
    sys.exit(main())
