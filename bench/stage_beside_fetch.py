"""A stage while a fetch of the same repository talks to a remote that does
not answer. The fetch is held inside its upload-pack, which waits on a pipe
(no CPU spent); a fetch takes no work-tree lock, so the stage must not wait
for it. Goal: the stage costs at most 1.10 x the same stage with nothing else
running (both through one brimwater-dispatch, interleaved per round).
"""

import os
import subprocess

from commit_beside import answer_within, wait_for
from superseded_search import Dispatch

LABEL = "stage_path beside a stalled fetch"
GOAL = 1.10

UPLOAD_PACK = """#!/bin/sh
touch '{started}'
read line < '{release}'
exec git upload-pack "$@"
"""


def scratch_clone(work, tmp):
    scratch = os.path.join(tmp, "stage-beside-fetch")
    subprocess.run(["git", "clone", "-q", work, scratch], check=True)
    for key, value in (("user.name", "Bench"), ("user.email", "bench@example.com"), ("gc.auto", "0"),
                       ("maintenance.auto", "false")):
        subprocess.run(["git", "-C", scratch, "config", key, value], check=True)
    started = os.path.join(scratch, ".git", "bench-fetch-started")
    release = os.path.join(scratch, ".git", "bench-fetch-release")
    os.mkfifo(release)
    script = os.path.join(scratch, ".git", "bench-upload-pack")
    with open(script, "w") as f:
        f.write(UPLOAD_PACK.format(started=started, release=release))
    os.chmod(script, 0o755)
    subprocess.run(["git", "-C", scratch, "config", "remote.origin.uploadpack", script], check=True)
    return scratch, started, release


def measure(dispatch_path, env, scratch, started, release, rounds, notes):
    d = Dispatch(dispatch_path, env)
    path = "bench-stage.txt"
    stage = {"repoPath": scratch, "path": path, "force": False}
    alone, beside, errors = [], [], 0

    def change(text):
        with open(os.path.join(scratch, path), "w") as f:
            f.write(text)

    try:
        change("warm\n")
        d.timed("stage_path", stage)  # warm the core and the file cache
        for i in range(rounds):
            change(f"alone {i}\n")
            ms, reply = d.timed("stage_path", stage)
            errors += "err" in reply
            alone.append(ms)

            change(f"beside {i}\n")
            if os.path.exists(started):
                os.remove(started)
            fetch, _ = d.send("fetch", {"repoPath": scratch})
            if not wait_for(started):
                notes.append(f"{LABEL}: the fetch's upload-pack never started")
                errors += 1
                break
            rid, sent = d.send("stage_path", stage)
            answer = answer_within(d, rid, sent, 30)
            with open(release, "w") as f:
                f.write("go\n")
            if answer is None:
                notes.append(f"{LABEL}: the stage waited for the fetch")
                errors += 1
                at, reply = d.wait(rid)
                answer = ((at - sent) * 1000, reply)
            ms, reply = answer
            errors += "err" in reply
            beside.append(ms)
            _, reply = d.wait(fetch)
            if "err" in reply:
                errors += 1
                notes.append(f"{LABEL}: the fetch answered {str(reply)[:160]}")
    finally:
        d.close()
    return alone, beside, errors


def rows(dispatch_path, env, fixtures, tmp, rounds, notes, median, quartiles):
    if not fixtures:
        return []
    name, work = fixtures[-1]
    scratch, started, release = scratch_clone(work, tmp)
    alone, beside, errors = measure(dispatch_path, env, scratch, started, release, rounds, notes)
    if not beside:
        return []
    alone = alone[:len(beside)]
    ours, base = median(beside), median(alone)
    paired = median([b / a for b, a in zip(beside, alone) if a > 0])
    return [{"command": LABEL, "fixture": name, "cores": os.cpu_count(),
             "median_ms_ours": round(ours, 2), "median_ms_raw": round(base, 2),
             "ratio": round(ours / base, 3) if base else None, "paired_ratio": round(paired, 3),
             "iqr_ms_ours": [round(x, 2) for x in quartiles(beside)],
             "iqr_ms_raw": [round(x, 2) for x in quartiles(alone)],
             "goal": f"stage <= {GOAL:.2f} x stage alone (a fetch holds no work-tree lock)",
             "meets": paired <= GOAL, "errors": errors}]
