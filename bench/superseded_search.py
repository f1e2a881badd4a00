"""A query typed into one window's search, a key at a time: each search
replaces the one before it. On the large fixture (100,000 files) the query
matches nothing, so every `git grep` reads the whole tree unless it is
ended. 50 ms after the sixth search starts, no git of the five before it
may still run, and a status read then may cost at most 1.3 x a status read
50 ms after one search alone (both sent through one brimwater-dispatch).
"""

import json
import os
import queue
import subprocess
import threading
import time

LABEL = "grep_repo replaced 5 times: status beside it"
# Each prefix is a search of its own; none is found in the fixture.
TYPED = "brimwaterqz"
SEARCHES = 6
TYPING_GAP_S = 0.3
SETTLE_S = 0.05
GOAL = 1.30


class Dispatch:
    """brimwater-dispatch with answers collected by id as they come."""

    def __init__(self, path, env):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        self.next_id = 0
        self.answers = {}
        self.lock = threading.Lock()
        self.arrived = threading.Condition(self.lock)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            reply = json.loads(line)
            with self.lock:
                self.answers[reply["id"]] = (time.perf_counter(), reply)
                self.arrived.notify_all()

    def send(self, cmd, args):
        """The request's id and the moment it was sent."""
        with self.lock:
            self.next_id += 1
            rid = self.next_id
        sent = time.perf_counter()
        self.proc.stdin.write(json.dumps({"id": rid, "cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        return rid, sent

    def wait(self, rid):
        with self.lock:
            self.arrived.wait_for(lambda: rid in self.answers)
            return self.answers.pop(rid)

    def timed(self, cmd, args):
        rid, sent = self.send(cmd, args)
        at, reply = self.wait(rid)
        return (at - sent) * 1000, reply

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def running_greps(work, queries):
    """How many live `git grep` processes in `work` search one of `queries`."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if state in ("Z", "X") or cwd != work or b"grep" not in argv:
            continue
        patterns = {argv[i + 1].decode("utf-8", "replace") for i, a in enumerate(argv[:-1]) if a == b"-e"}
        count += bool(patterns & set(queries))
    return count


def grep_args(work, query, key, serial):
    return {"repoPath": work, "query": query, "caseSensitive": False, "regex": False, "wholeWord": False,
            "searchKey": key, "searchSerial": serial}


def measure(dispatch_path, env, work, rounds, notes):
    d = Dispatch(dispatch_path, env)
    queries = [TYPED[:len(TYPED) - SEARCHES + 1 + i] for i in range(SEARCHES)]
    beside_many, beside_one, left, errors = [], [], [], 0
    serial = 0
    try:
        # Warm the file cache and the core once.
        d.wait(d.send("grep_repo", grep_args(work, queries[-1], "bench warm-up", 1))[0])
        for _ in range(rounds):
            # One search alone, under a key of its own.
            serial += 1
            alone, _ = d.send("grep_repo", grep_args(work, queries[-1], "bench alone", serial))
            time.sleep(SETTLE_S)
            ms, reply = d.timed("get_status", {"repoPath": work})
            errors += "err" in reply
            beside_one.append(ms)
            d.wait(alone)

            ids = []
            for i, query in enumerate(queries):
                if i:
                    time.sleep(TYPING_GAP_S)
                serial += 1
                ids.append(d.send("grep_repo", grep_args(work, query, "bench typing", serial))[0])
            time.sleep(SETTLE_S)
            left.append(running_greps(work, queries[:-1]))
            ms, reply = d.timed("get_status", {"repoPath": work})
            errors += "err" in reply
            beside_many.append(ms)
            for i, rid in enumerate(ids):
                _, reply = d.wait(rid)
                last = i == len(ids) - 1
                # The replaced ones answer "cancelled"; the last one its hits.
                if last == ("err" in reply):
                    errors += 1
                    notes.append(f"{LABEL}: search {i + 1} answered {json.dumps(reply)[:160]}")
    finally:
        d.close()
    return beside_many, beside_one, left, errors


def rows(dispatch_path, env, fixtures, rounds, notes, median, quartiles):
    large = [work for name, work in fixtures if name == "large"]
    if not large:
        notes.append(f"{LABEL}: not measured, it needs the large fixture")
        return []
    work = large[0]
    many, one, left, errors = measure(dispatch_path, env, work, rounds, notes)
    ours, base = median(many), median(one)
    paired = median([m / o for m, o in zip(many, one) if o > 0])
    return [{"command": LABEL, "fixture": "large", "cores": os.cpu_count(),
             "median_ms_ours": round(ours, 2), "median_ms_raw": round(base, 2),
             "ratio": round(ours / base, 3) if base else None, "paired_ratio": round(paired, 3),
             "iqr_ms_ours": [round(x, 2) for x in quartiles(many)],
             "iqr_ms_raw": [round(x, 2) for x in quartiles(one)],
             "earlier_gits_running_max": max(left), "earlier_gits_running": left,
             "goal": f"no earlier git running {int(SETTLE_S * 1000)} ms after the sixth search starts; "
                     f"status <= {GOAL:.2f} x status beside one search",
             "meets": max(left) == 0 and paired <= GOAL, "errors": errors}]
