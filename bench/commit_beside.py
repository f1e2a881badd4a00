"""A status read while a commit of the same repository runs. The commit is
held inside git by a pre-commit hook that waits on a pipe (no CPU spent), so
the core holds the repository's lock for the whole read; a read must not
wait for it. Goal: the read costs at most 1.10 x the same read with nothing
else running (both through one brimwater-dispatch, interleaved per round).
"""

import os
import subprocess
import time

from superseded_search import Dispatch

LABEL = "get_status beside a running commit"
GOAL = 1.10

HOOK = """#!/bin/sh
touch .git/bench-commit-started
read line < .git/bench-commit-release
"""


def scratch_clone(work, tmp):
    scratch = os.path.join(tmp, "commit-beside")
    subprocess.run(["git", "clone", "-q", work, scratch], check=True)
    for key, value in (("user.name", "Bench"), ("user.email", "bench@example.com"), ("gc.auto", "0"),
                       ("maintenance.auto", "false"), ("core.logAllRefUpdates", "false")):
        subprocess.run(["git", "-C", scratch, "config", key, value], check=True)
    hook = os.path.join(scratch, ".git", "hooks", "pre-commit")
    with open(hook, "w") as f:
        f.write(HOOK)
    os.chmod(hook, 0o755)
    os.mkfifo(os.path.join(scratch, ".git", "bench-commit-release"))
    return scratch


def wait_for(path, limit_s=60):
    end = time.monotonic() + limit_s
    while not os.path.exists(path):
        if time.monotonic() > end:
            return False
        time.sleep(0.001)
    return True


def answer_within(d, rid, sent, limit_s):
    """(milliseconds, reply) of request `rid`, or None when it has not answered
    within the limit: a read that waits for the commit would wait forever."""
    with d.lock:
        if not d.arrived.wait_for(lambda: rid in d.answers, timeout=limit_s):
            return None
        at, reply = d.answers.pop(rid)
    return (at - sent) * 1000, reply


def measure(dispatch_path, env, scratch, rounds, notes):
    d = Dispatch(dispatch_path, env)
    started = os.path.join(scratch, ".git", "bench-commit-started")
    release = os.path.join(scratch, ".git", "bench-commit-release")
    alone, beside, errors = [], [], 0
    try:
        d.timed("get_status", {"repoPath": scratch})  # warm the core and the file cache
        for i in range(rounds):
            with open(os.path.join(scratch, "bench-commit.txt"), "w") as f:
                f.write(f"round {i}\n")
            subprocess.run(["git", "-C", scratch, "add", "bench-commit.txt"], check=True)
            ms, reply = d.timed("get_status", {"repoPath": scratch})
            errors += "err" in reply
            alone.append(ms)

            if os.path.exists(started):
                os.remove(started)
            commit, _ = d.send("commit", {"repoPath": scratch, "message": f"bench round {i}", "amend": False})
            if not wait_for(started):
                notes.append(f"{LABEL}: the commit's hook never started")
                errors += 1
                break
            rid, sent = d.send("get_status", {"repoPath": scratch})
            answer = answer_within(d, rid, sent, 30)
            with open(release, "w") as f:
                f.write("go\n")
            if answer is None:
                notes.append(f"{LABEL}: the read waited for the commit")
                errors += 1
                at, reply = d.wait(rid)
                answer = ((at - sent) * 1000, reply)
            ms, reply = answer
            errors += "err" in reply
            beside.append(ms)
            _, reply = d.wait(commit)
            if "err" in reply:
                errors += 1
                notes.append(f"{LABEL}: the commit answered {str(reply)[:160]}")
    finally:
        d.close()
    return alone, beside, errors


def rows(dispatch_path, env, fixtures, tmp, rounds, notes, median, quartiles):
    if not fixtures:
        return []
    name, work = fixtures[-1]
    scratch = scratch_clone(work, tmp)
    alone, beside, errors = measure(dispatch_path, env, scratch, rounds, notes)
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
             "goal": f"status <= {GOAL:.2f} x status alone (reads never wait for the lock)",
             "meets": paired <= GOAL, "errors": errors}]
