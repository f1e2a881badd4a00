#!/usr/bin/env python3
"""Page figures in the real program under Xvfb.

Each module bench/page/<area>.py holds functions `bench_<what>(s, fixtures)`;
`s` is an end-to-end session (tests/e2e/harness.py) and `fixtures` maps a
fixture name to its folder (built on demand by scripts/fixtures/fixture.sh).
A function answers a list of rows:
    {"label": ..., "fixture": ..., "ours_ms": ..., "baseline_ms": ...,
     "baseline": "what the baseline is", "goal": 1.2}
Figures are taken in the page with performance.now(); `install_helpers(app)`
gives the page `__bench.paint()` (the time of the next painted frame) and
`__bench.frames(ms)` (frame times over a period).

    python3 bench/page_bench.py BUILD_DIR [NAME_FILTER]   (inside xvfb-run)
"""
import importlib.util
import json
import os
import statistics
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
from harness import Session  # noqa: E402

# The cheapest change there is to paint, and its frame times; also used by
# pages that have no helpers installed.
PIXEL = """() => {
  const d = document.createElement('div');
  d.style.cssText = 'position:fixed;left:0;top:0;width:4px;height:4px;z-index:99999';
  document.body.appendChild(d);
  return d;
}"""
SQUARE_FRAMES = """async n => {
  const d = (%s)();
  const times = await new Promise(done => { const ts = []; let last = null, k = 0;
    const tick = now => { if (last !== null) ts.push(now - last); last = now;
      if (k++ < n) { d.style.background = k %% 2 ? '#f00' : '#00f'; requestAnimationFrame(tick); } else done(ts); };
    requestAnimationFrame(tick); });
  d.remove();
  return times;
}""" % PIXEL

HELPERS = """
window.__bench = {
  // Two animation frames after now: the frame that shows what changed is painted.
  paint() {
    return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
  },
  // The cheapest change there is to paint: a 4-pixel square in a corner.
  pixel: %s,
  // Frame times of that square changing colour every frame, `n` frames.
  squareFrames: %s,
  // Frame times (ms between animation frames) while `ms` pass.
  frames(ms) {
    return new Promise(r => {
      const times = [];
      let last = performance.now();
      const end = last + ms;
      const tick = now => {
        times.push(now - last);
        last = now;
        if (now < end) requestAnimationFrame(tick); else r(times);
      };
      requestAnimationFrame(tick);
    });
  },
};
return true;
""" % (PIXEL, SQUARE_FRAMES)


# Before a timed step: the page idle (earlier work and its frames done), and
# the clock started on a frame's edge, so neither side gains or loses part of
# a frame by where in a frame it happened to start.
SETTLE = """
await new Promise(r => setTimeout(r, 80));
await __bench.paint();
await new Promise(r => requestAnimationFrame(() => r()));
"""


def install_helpers(app, window="main"):
    app.eval(HELPERS, window=window)


def key_scroll_frames(app, selector, presses=150):
    """Frame times while Page Down is pressed in the scroller `selector`, from
    its top to its end or `presses` keys; answers the times, the keys pressed
    and where the scroller got to."""
    sel = json.dumps(selector)
    app.eval(f"const el = document.querySelector({sel}); el.scrollTop = 0; el.focus(); return 1")
    time.sleep(0.3)
    app.eval("window.__times = []; let last = performance.now(); window.__run = true;"
             "const tick = now => { __times.push(now - last); last = now; if (__run) requestAnimationFrame(tick); };"
             "requestAnimationFrame(tick); return 1")
    pressed = 0
    while pressed < presses and not app.eval(
            f"const el = document.querySelector({sel}); return el.scrollTop + el.clientHeight >= el.scrollHeight - 2"):
        app.key("Next")
        pressed += 1
        time.sleep(0.04)
    times, top = app.eval(f"window.__run = false; return [__times.slice(1), document.querySelector({sel}).scrollTop]")
    return times, pressed, top


def percentile(xs, p):
    if not xs:
        return float("nan")
    xs = sorted(xs)
    k = max(0, min(len(xs) - 1, int(round(p / 100 * (len(xs) - 1)))))
    return xs[k]


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def spread(xs):
    xs = sorted(xs)
    return f"median {median(xs):.2f}, range {xs[0]:.2f}-{xs[-1]:.2f}"


# A view's header text and the rows of its first paint as plain divs over the
# same place: the bare list a view's first screen is measured against.
# `window.__firstRows` holds how many rows the view's own first paint drew.
_BARE_VIEW = """
const v = document.querySelector(VIEW);
const r = v.getBoundingClientRect();
const head = [...v.querySelectorAll(HEAD)].map(e => e.innerText);
const top = v.querySelector('.vspace').getBoundingClientRect().top - r.top;
const rows = [...v.querySelectorAll('.vspace > .slot')].slice(0, __firstRows).map(e => e.textContent);
SETTLE
const t0 = performance.now();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;overflow:hidden;contain:strict;background:var(--bg);z-index:1000`;
const h = document.createElement('div');
h.style.cssText = `height:${top}px;white-space:pre-wrap;overflow:hidden;padding:PAD`;
h.textContent = head.join('\\n');
box.appendChild(h);
for (const text of rows) { const d = document.createElement('div'); d.style.cssText = 'height:ROWpx;line-height:ROWpx;white-space:pre;overflow:hidden;font-family:monospace;font-size:FONTpx'; d.textContent = text; box.appendChild(d); }
document.body.appendChild(box);
const t1 = await __bench.paint();
const shown = box.children.length - 1;
box.remove();
await __bench.paint();
return [t1 - t0, shown];
"""


def bare_view_js(view, head, pad, row_px, font_px):
    return (_BARE_VIEW.replace("VIEW", json.dumps(view)).replace("HEAD", json.dumps(head))
            .replace("PAD", pad).replace("ROW", str(row_px)).replace("FONT", str(font_px))
            .replace("SETTLE", SETTLE))


def fixture(name):
    path = subprocess.run([os.path.join(TOP, "scripts", "fixtures", "fixture.sh"), name], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    return path


class Fixtures(dict):
    """Fixture folders, built the first time a benchmark asks for one."""

    def __missing__(self, name):
        self[name] = fixture(name)
        return self[name]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release")
    pattern = sys.argv[2] if len(sys.argv) > 2 else ""
    out = os.path.join(TOP, "build", "bench", "page-results.json")
    shots = os.path.join(TOP, "build", "bench", "page-shots")
    os.makedirs(shots, exist_ok=True)
    fixtures = Fixtures()
    rows, failed = [], []
    page_dir = os.path.join(HERE, "page")
    for file in sorted(os.listdir(page_dir)):
        if not file.endswith(".py"):
            continue
        spec = importlib.util.spec_from_file_location("bench_" + file[:-3], os.path.join(page_dir, file))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for name in sorted(n for n in dir(module) if n.startswith("bench_")):
            full = f"{file[:-3]}.{name}"
            if pattern and pattern not in full:
                continue
            session = Session(build, f"{file[:-3]}-{name[6:]}", shots)
            try:
                print(f"== {full}", flush=True)
                rows.extend(getattr(module, name)(session, fixtures))
            except Exception:
                failed.append(full)
                traceback.print_exc()
            finally:
                session.close()
    print()
    print(f"{'page figure':<58} {'fixture':<8} {'ours':>10} {'baseline':>10} {'ratio':>6} {'goal':>5}")
    for r in rows:
        ratio = r["ours_ms"] / r["baseline_ms"] if r.get("baseline_ms") else float("nan")
        r["ratio"] = ratio
        goal = r.get("goal")
        verdict = "-" if goal is None or ratio != ratio else ("ok" if ratio <= goal else "MISSED")
        print(f"{r['label'][:58]:<58} {r.get('fixture', '-'):<8} {r['ours_ms']:>8.1f}ms "
              f"{r.get('baseline_ms', float('nan')):>8.1f}ms {ratio:>6.2f} {goal if goal else '-':>5} {verdict}")
        if r.get("baseline"):
            print(f"{'':<4}baseline: {r['baseline']}")
    for f in failed:
        print(f"note: {f} failed (see above)")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        json.dump({"results": rows, "failed": failed}, f, indent=1)
        f.write("\n")
    print(f"\npage results: {out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
