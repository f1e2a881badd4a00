#!/usr/bin/env python3
"""Stress of the dispatcher through brimwater-dispatch.

Sends 500 requests in one go (all in flight at once) on three repositories:
reads of every kind, failing commands (bad arguments, a missing folder, a
file as the folder, a folder that is no repository, paths outside the work
tree, unknown commands) and, when the tool can be given a short time limit,
runs that exceed it. Then checks:
  - every request is answered exactly once, within a bound;
  - each answer is a success or a failure as the request calls for;
  - equal reads of one repository give equal answers (no mixing of runs);
  - afterwards the tool has no child process (no zombie either) and no more
    open file descriptors than before; no process that a timed-out run left
    behind is still alive;
  - the tool ends by itself, with code 0, when its input closes, and nothing
    it printed on standard error looks like a crash or a sanitizer report.

  stress.py DISPATCH FIXTURE_FOLDER   (a fixture of scripts/fixtures)
"""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TOTAL = 500
ANSWER_BOUND_S = 150
FAKE_GIT = """#!/bin/sh
case "$(pwd -P)" in
  */slow-repo*) sleep 0.2 ;;
  */hang-repo*)
    sleep 60 &
    echo $$ $! >> "$STRESS_LEFTOVERS"
    wait
    exit 0 ;;
esac
exec REAL_GIT "$@"
"""
# Long enough that no ordinary read under this load reaches it.
LIMIT_FLAG = "--read-limit-ms=8000"


def fail(text):
    print(f"stress: FAIL: {text}")
    sys.exit(1)


def git(cwd, *args):
    subprocess.run(["git", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def copy_fixture(fixture, dest):
    """A private copy of a cached fixture (work tree and bare remote)."""
    shutil.copytree(fixture, dest, symlinks=True)
    for rel in ("remote.git/objects/info/alternates", "work/.git/config"):
        path = os.path.join(dest, rel)
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace(fixture, dest))
    return os.path.join(dest, "work")


def make_repos(tmp, fixture):
    """Three repositories: one with history, branches, stashes and a dirty
    tree (copied, so the cached fixture stays as built), a fresh one with
    one commit, and one without any commit. Plus a slow one and a hanging
    one, both recognised by the fake git."""
    env_dir = os.path.join(tmp, "home")
    os.makedirs(env_dir)
    os.environ.update(HOME=env_dir, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null",
                      GIT_AUTHOR_NAME="Stress", GIT_AUTHOR_EMAIL="stress@example.com",
                      GIT_COMMITTER_NAME="Stress", GIT_COMMITTER_EMAIL="stress@example.com")
    repos = {"history": copy_fixture(fixture, os.path.join(tmp, "history"))}
    fresh = os.path.join(tmp, "fresh repo")
    os.makedirs(os.path.join(fresh, "a folder"))
    git(tmp, "init", "-q", "-b", "main", fresh)
    with open(os.path.join(fresh, "a folder", "file one.txt"), "w") as f:
        f.write("one\n")
    git(fresh, "add", ".")
    git(fresh, "commit", "-q", "-m", "first")
    with open(os.path.join(fresh, "a folder", "file one.txt"), "a") as f:
        f.write("two\n")
    repos["fresh"] = fresh
    unborn = os.path.join(tmp, "unborn")
    git(tmp, "init", "-q", "-b", "main", unborn)
    with open(os.path.join(unborn, "new.txt"), "w") as f:
        f.write("new\n")
    repos["unborn"] = unborn
    for name in ("slow-repo", "hang-repo"):
        path = os.path.join(tmp, name)
        git(tmp, "init", "-q", "-b", "main", path)
        repos[name] = path
    os.makedirs(os.path.join(tmp, "not a repo"))
    with open(os.path.join(tmp, "a file"), "w") as f:
        f.write("x\n")
    return repos


def reads(repo):
    r = {"repoPath": repo}
    return [
        ("get_status", r),
        ("get_log", dict(r, limit=1000, allBranches=False)),
        ("get_log", dict(r, limit=50, allBranches=True)),
        ("list_tree", r),
        ("list_branches", r),
        ("ahead_behind", r),
        ("list_stashes", r),
        ("list_tags", r),
        ("unpushed_commits", r),
        ("head_is_pushed", r),
    ]


def failing(tmp, repo):
    missing = os.path.join(tmp, "no such folder")
    return [
        ("get_status", {}),                                          # missing key
        ("get_status", {"repoPath": 42}),                            # wrong type
        ("get_log", {"repoPath": repo, "limit": -1, "allBranches": False}),
        ("get_log", {"repoPath": repo, "limit": 5.5, "allBranches": False}),
        ("get_log", {"repoPath": repo, "limit": 10, "allBranches": "yes"}),
        ("get_status", {"repoPath": missing}),                       # missing folder
        ("list_tree", {"repoPath": os.path.join(tmp, "a file")}),    # a file, not a folder
        ("list_branches", {"repoPath": os.path.join(tmp, "not a repo")}),
        ("file_log", {"repoPath": repo, "path": "../outside.txt", "limit": 10}),
        ("file_log", {"repoPath": repo, "path": "/etc/passwd", "limit": 10}),
        ("get_diff", {"repoPath": repo, "path": "../../etc/passwd", "staged": False}),
        ("no_such_command", {"repoPath": repo}),
        ("get_status", []),                                          # args not an object
    ]


def build_requests(tmp, repos, with_timeouts):
    rng = random.Random(500)
    kinds = []
    for name in ("history", "fresh", "unborn"):
        kinds += [("ok", name, cmd, args) for cmd, args in reads(repos[name])]
    kinds += [("ok", "slow-repo", cmd, args) for cmd, args in reads(repos["slow-repo"])[:3]]
    fails = [("err", "history", cmd, args) for cmd, args in failing(tmp, repos["history"])]
    timeouts = [("timeout", "hang-repo", "get_status", {"repoPath": repos["hang-repo"]}),
                ("timeout", "hang-repo", "list_branches", {"repoPath": repos["hang-repo"]})]
    requests = []
    while len(requests) < TOTAL:
        roll = rng.random()
        if with_timeouts and roll < 0.04:
            requests.append(rng.choice(timeouts))
        elif roll < 0.30:
            requests.append(rng.choice(fails))
        else:
            requests.append(rng.choice(kinds))
    # The unborn repository answers some reads with a failure; git decides.
    return requests


def children_of(pid):
    kids = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                kids += [int(x) for x in f.read().split()]
    except FileNotFoundError:
        pass
    return kids


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state != "Z"
    except FileNotFoundError:
        return False


class Tool:
    def __init__(self, dispatch, args, env):
        self.proc = subprocess.Popen([dispatch, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.stderr = b""
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        self.stderr = self.proc.stderr.read()


def end_hung_runs(leftovers):
    """Ends the hanging fake runs this test started itself (by their ids)."""
    if not os.path.exists(leftovers):
        return
    with open(leftovers) as f:
        for pid in f.read().split():
            if alive(int(pid)):
                os.kill(int(pid), 9)
    os.remove(leftovers)


def supports_short_limit(dispatch, repos, env):
    """True when the tool takes LIMIT_FLAG and a hanging run ends in a time-out."""
    tool = Tool(dispatch, [LIMIT_FLAG], env)
    line = json.dumps({"id": 1, "cmd": "get_status", "args": {"repoPath": repos["hang-repo"]}}) + "\n"
    try:
        out, _ = tool.proc.communicate(line.encode(), timeout=15)
    except subprocess.TimeoutExpired:
        tool.proc.kill()
        tool.proc.wait()
        end_hung_runs(env["STRESS_LEFTOVERS"])
        return False
    end_hung_runs(env["STRESS_LEFTOVERS"])
    try:
        reply = json.loads(out.decode().splitlines()[0])
    except (ValueError, IndexError):
        return False
    return isinstance(reply.get("err"), dict) and reply["err"].get("kind") == "timeout"


def main():
    dispatch, fixture = sys.argv[1], os.path.abspath(sys.argv[2])
    started = time.monotonic()
    tmp = tempfile.mkdtemp(prefix="bw-stress-")
    try:
        repos = make_repos(tmp, fixture)
        fake = os.path.join(tmp, "bin")
        os.makedirs(fake)
        leftovers = os.path.join(tmp, "leftovers")
        with open(os.path.join(fake, "git"), "w") as f:
            f.write(FAKE_GIT.replace("REAL_GIT", shutil.which("git")))
        os.chmod(os.path.join(fake, "git"), 0o755)
        env = dict(os.environ, PATH=fake + ":" + os.environ["PATH"], STRESS_LEFTOVERS=leftovers)

        with_timeouts = supports_short_limit(dispatch, repos, env)
        started = time.monotonic()
        if not with_timeouts:
            print("stress: time-outs skipped: brimwater-dispatch has no short time limit "
                  f"({LIMIT_FLAG} is not taken), and the 120 s read limit is too long for a bounded run")
        requests = build_requests(tmp, repos, with_timeouts)

        tool = Tool(dispatch, [LIMIT_FLAG] if with_timeouts else [], env)
        time.sleep(0.2)
        fds_before = fd_count(tool.proc.pid)
        payload = "".join(json.dumps({"id": i, "cmd": cmd, "args": args}) + "\n"
                          for i, (_, _, cmd, args) in enumerate(requests))
        replies = {}
        duplicates = []
        reader_done = threading.Event()

        def read_replies():
            for raw in tool.proc.stdout:
                reply = json.loads(raw)
                if reply["id"] in replies:
                    duplicates.append(reply["id"])
                replies[reply["id"]] = reply
                if len(replies) == TOTAL:
                    break
            reader_done.set()

        reader = threading.Thread(target=read_replies, daemon=True)
        reader.start()
        tool.proc.stdin.write(payload.encode())
        tool.proc.stdin.flush()
        if not reader_done.wait(ANSWER_BOUND_S):
            tool.proc.kill()
            fail(f"{TOTAL - len(replies)} of {TOTAL} requests unanswered after {ANSWER_BOUND_S} s")
        answered_after = time.monotonic() - started
        if duplicates:
            fail(f"requests answered twice: {duplicates[:10]}")
        if sorted(replies) != list(range(TOTAL)):
            fail("answers do not match the requests one to one")

        problems = []
        by_request = {}
        for i, (expect, repo, cmd, args) in enumerate(requests):
            reply = replies[i]
            got = "ok" if "ok" in reply else "err"
            if expect == "err" and got != "err":
                problems.append(f"{cmd} {json.dumps(args)[:100]} succeeded; it must fail")
            if expect == "timeout" and (got != "err" or reply["err"].get("kind") != "timeout"):
                problems.append(f"{cmd} on the hanging repository answered {json.dumps(reply)[:160]}")
            if expect == "ok" and got != "ok" and repo != "unborn":
                problems.append(f"{cmd} on {repo} failed: {json.dumps(reply['err'])[:160]}")
            key = (cmd, json.dumps(args, sort_keys=True))
            value = json.dumps(reply.get("ok", reply.get("err")), sort_keys=True)
            by_request.setdefault(key, set()).add(value)
        for (cmd, args), values in by_request.items():
            if len(values) > 1:
                problems.append(f"{cmd} {args[:100]} gave {len(values)} different answers to the same read")

        # Let the last replies' children be reaped before looking.
        time.sleep(0.5)
        kids = children_of(tool.proc.pid)
        if kids:
            problems.append(f"child processes left behind: {kids}")
        fds_after = fd_count(tool.proc.pid)
        if fds_after > fds_before:
            problems.append(f"open file descriptors grew from {fds_before} to {fds_after}")
        if os.path.exists(leftovers):
            with open(leftovers) as f:
                left = [int(x) for x in f.read().split() if alive(int(x))]
            if left:
                problems.append(f"processes of timed-out runs still alive: {left}")
            end_hung_runs(leftovers)

        tool.proc.stdin.close()
        try:
            code = tool.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            tool.proc.kill()
            code = "none (did not end when its input closed)"
        time.sleep(0.1)
        errtext = tool.stderr.decode(errors="replace")
        if code != 0:
            problems.append(f"exit code {code}")
        for marker in ("AddressSanitizer", "runtime error:", "LeakSanitizer", "terminate called", "Segmentation"):
            if marker in errtext:
                problems.append(f"standard error shows {marker}: {errtext[:2000]}")
                break
        if problems:
            for p in problems[:30]:
                print("stress: FAIL:", p)
            sys.exit(1)
        counts = {k: sum(1 for r in requests if r[0] == k) for k in ("ok", "err", "timeout")}
        print(f"stress: {TOTAL} requests in flight at once ({counts['ok']} reads, {counts['err']} failing, "
              f"{counts['timeout']} time-outs) all answered once in {answered_after:.1f} s; "
              f"no child process, no descriptor left ({fds_after} open)")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
