"""What any painted frame costs on this machine: the floor under the page's frame-time goals.

The same two probes run in our program (a small repository open) and in the
minimal window (bench/minimal_window.c, same window size and rendering
settings): a 4-pixel square changing colour every frame (p95 of the time
between animation frames), and keys typed into a plain input (from the input
event to the frame that shows it, p95). Informative rows: a page figure that
is not below these cannot be made faster by the page itself."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from page_bench import SQUARE_FRAMES, median, percentile  # noqa: E402

FRAMES = 240
KEYS = "abcdefghij" * 4

# Frame times of a 4-pixel change painted each frame.
SQUARE = "return await (%s)(%d);" % (SQUARE_FRAMES, FRAMES)

# A plain input on top of everything; each key: input event to painted frame.
PLAIN_INPUT = """
const plain = document.createElement('input');
plain.id = 'bench-plain';
plain.style.cssText = 'position:fixed;left:40px;top:120px;width:300px;height:28px;z-index:100000';
document.body.appendChild(plain);
window.__keys = [];
plain.addEventListener('input', () => { const t0 = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => __keys.push(performance.now() - t0))); });
return 1;"""

# The same, run by the minimal window as a page script that reports through
# its message handler.
MINIMAL = """
(async () => {
  const post = v => window.webkit.messageHandlers.bench.postMessage(v);
  await new Promise(r => setTimeout(r, 1000));
  const run = async () => { %s };
  await run();
  const square = await run();
  post(JSON.stringify({square}));
  await (async () => { %s })();
  document.getElementById('bench-plain').focus();
  post(JSON.stringify({ready: true}));
  while (__keys.length < %d) await new Promise(r => setTimeout(r, 100));
  post(JSON.stringify({keys: __keys}));
  post('quit');
})();""" % (SQUARE, PLAIN_INPUT, len(KEYS))


def small_repo(root):
    work = os.path.join(root, "floor-repo")
    os.makedirs(work)
    env = dict(os.environ, GIT_AUTHOR_NAME="Bench", GIT_AUTHOR_EMAIL="bench@example.com",
               GIT_COMMITTER_NAME="Bench", GIT_COMMITTER_EMAIL="bench@example.com")
    with open(os.path.join(work, "README"), "w") as f:
        f.write("floor\n")
    for args in (["init", "-q", "-b", "main"], ["add", "README"], ["commit", "-q", "-m", "first"]):
        subprocess.run(["git", *args], cwd=work, env=env, check=True)
    return work


def ours(s):
    work = small_repo(s.tmp)
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w") as f:
        json.dump({"repos": [{"id": "f100f100f100f100", "path": work, "display_name": "floor",
                              "last_opened_at": 1}]}, f)
    app = s.start()
    app.wait_for(lambda: app.eval("return !!(window.__BRIMWATER_APP__ && __BRIMWATER_APP__.app.repo.status"
                                  " && !document.querySelector('.splash'))"), timeout=60, what="first refresh")
    time.sleep(1)
    app.eval(SQUARE, timeout=120)  # a first run warms the page up; the second counts
    square = app.eval(SQUARE, timeout=120)
    app.eval(PLAIN_INPUT)
    app.click(60, 134 + app.window("main")["height"] - app.window("main")["view_height"])
    subprocess.run(["xdotool", "type", "--delay", "60", KEYS], check=True, timeout=60)
    app.wait_for(lambda: app.eval("return __keys.length") >= len(KEYS), timeout=30, what="keys painted")
    keys = app.eval("return __keys")
    app.quit()
    app.wait_exit()
    return square, keys


def minimal(build):
    proc = subprocess.Popen([os.path.join(build, "bench-minimal-window"), "--probe", MINIMAL],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    got = {}
    try:
        for line in proc.stdout:
            got.update(json.loads(line))
            if got.get("ready") and "keys" not in got:
                wid = subprocess.run(["xdotool", "search", "--name", "^Bench Minimal Window$"],
                                     capture_output=True, text=True, timeout=10).stdout.split()[0]
                subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False, timeout=10)
                subprocess.run(["xdotool", "type", "--delay", "60", KEYS], check=True, timeout=60)
                got["ready"] = False
        proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return got["square"], got["keys"]


def bench_floor(s, fixtures):
    our_square, our_keys = ours(s)
    min_square, min_keys = minimal(s.build)
    print(f"   4-pixel change: frame p50 {median(our_square):.1f} ms ours, {median(min_square):.1f} ms minimal window;"
          f" key to painted frame p50 {median(our_keys):.1f} ms ours, {median(min_keys):.1f} ms minimal window",
          flush=True)
    base = "the same in the minimal window (same size and rendering settings)"
    return [
        {"label": f"floor: 4-pixel change each frame, frame p95 ({len(our_square)})", "fixture": "-",
         "ours_ms": percentile(our_square, 95), "baseline_ms": percentile(min_square, 95), "baseline": base,
         "goal": None},
        {"label": f"floor: key into a plain input to painted frame, p95 ({len(our_keys)})", "fixture": "-",
         "ours_ms": percentile(our_keys, 95), "baseline_ms": percentile(min_keys, 95), "baseline": base,
         "goal": None},
        {"label": "floor: 4-pixel change each frame, frame p95, against 60 Hz", "fixture": "-",
         "ours_ms": percentile(our_square, 95), "baseline_ms": 1000 / 60, "baseline": "one 60 Hz frame",
         "goal": None},
    ]
