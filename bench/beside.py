"""One command of a repository timed while another of the same repository is
held inside git, waiting on a pipe (no CPU spent), against the same command
with nothing else running; both through one brimwater-dispatch, interleaved
per round. A row describes the held command and the timed one."""

import os
import subprocess
import time
from dataclasses import dataclass
from typing import Callable

from superseded_search import Dispatch


@dataclass
class Beside:
    label: str
    goal: str              # what the ratio must stay under, in words
    held: str              # the held command, for the notes
    timed: str             # the timed command, for the notes
    folder: str            # the scratch clone's folder name
    config: tuple          # extra (key, value) pairs for the clone
    hold: Callable         # (scratch, started, release) -> None: makes the held run wait
    hold_command: Callable  # (scratch, round) -> (name, args) of the held command
    timed_command: Callable  # (scratch) -> (name, args) of the timed command
    prepare: Callable      # (scratch, round, beside) -> None: before each timed run


LIMIT = 1.10


def scratch_clone(row, work, tmp):
    scratch = os.path.join(tmp, row.folder)
    subprocess.run(["git", "clone", "-q", work, scratch], check=True)
    for key, value in (("user.name", "Bench"), ("user.email", "bench@example.com"), ("gc.auto", "0"),
                       ("maintenance.auto", "false")) + row.config:
        subprocess.run(["git", "-C", scratch, "config", key, value], check=True)
    started = os.path.join(scratch, ".git", "bench-held-started")
    release = os.path.join(scratch, ".git", "bench-held-release")
    os.mkfifo(release)
    row.hold(scratch, started, release)
    return scratch, started, release


def wait_for(path, limit_s=60):
    end = time.monotonic() + limit_s
    while not os.path.exists(path):
        if time.monotonic() > end:
            return False
        time.sleep(0.001)
    return True


def answer_within(d, rid, sent, limit_s):
    """(milliseconds, reply) of request `rid`, or None when it has not answered
    within the limit: a command that waits for the held one would wait forever."""
    with d.lock:
        if not d.arrived.wait_for(lambda: rid in d.answers, timeout=limit_s):
            return None
        at, reply = d.answers.pop(rid)
    return (at - sent) * 1000, reply


def measure(row, dispatch_path, env, scratch, started, release, rounds, notes):
    alone, beside, errors = [], [], 0
    name, args = row.timed_command(scratch)
    d = Dispatch(dispatch_path, env)
    try:
        row.prepare(scratch, "warm", False)
        d.timed(name, args)  # warm the core and the file cache
        for i in range(rounds):
            row.prepare(scratch, i, False)
            ms, reply = d.timed(name, args)
            errors += "err" in reply
            alone.append(ms)

            row.prepare(scratch, i, True)
            if os.path.exists(started):
                os.remove(started)
            held, _ = d.send(*row.hold_command(scratch, i))
            if not wait_for(started):
                notes.append(f"{row.label}: the {row.held} never started")
                errors += 1
                break
            rid, sent = d.send(name, args)
            answer = answer_within(d, rid, sent, 30)
            with open(release, "w") as f:
                f.write("go\n")
            if answer is None:
                notes.append(f"{row.label}: the {row.timed} waited for the {row.held}")
                errors += 1
                at, reply = d.wait(rid)
                answer = ((at - sent) * 1000, reply)
            ms, reply = answer
            errors += "err" in reply
            beside.append(ms)
            _, reply = d.wait(held)
            if "err" in reply:
                errors += 1
                notes.append(f"{row.label}: the {row.held} answered {str(reply)[:160]}")
    finally:
        d.close()
    return alone, beside, errors


def rows(row, dispatch_path, env, fixtures, tmp, rounds, notes, median, quartiles):
    if not fixtures:
        return []
    name, work = fixtures[-1]
    scratch, started, release = scratch_clone(row, work, tmp)
    alone, beside, errors = measure(row, dispatch_path, env, scratch, started, release, rounds, notes)
    if not beside:
        return []
    alone = alone[:len(beside)]
    ours, base = median(beside), median(alone)
    paired = median([b / a for b, a in zip(beside, alone) if a > 0])
    return [{"command": row.label, "fixture": name, "cores": os.cpu_count(),
             "median_ms_ours": round(ours, 2), "median_ms_raw": round(base, 2),
             "ratio": round(ours / base, 3) if base else None, "paired_ratio": round(paired, 3),
             "iqr_ms_ours": [round(x, 2) for x in quartiles(beside)],
             "iqr_ms_raw": [round(x, 2) for x in quartiles(alone)],
             "goal": row.goal, "meets": paired <= LIMIT, "errors": errors}]
