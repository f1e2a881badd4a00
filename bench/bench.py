#!/usr/bin/env python3
"""The benchmark of `make bench`: our read commands through brimwater-dispatch
against the raw git runs they make, the nine reads of a refresh at once, and
the program's footprint against a minimal GTK 4 + WebKitGTK 6.0 window.

The raw side is never written down by hand: each command is first sent once
through brimwater-dispatch with a recording `git` first on PATH, which notes
the folder, the arguments and the environment of every git run the command
makes; the raw measurement replays exactly those runs with the real git.

Timing itself is done by brimwater-bench (bench/bench_driver.cpp), so the raw
side is started the way our runner starts git (posix_spawn, both pipes read
to the end) and no interpreter sits in either measurement.
"""

import argparse
import glob
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import commit_beside
import compare_range
import stage_beside_fetch
import superseded_search

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)

# (label, command, extra arguments)
COMMANDS = [
    ("get_status", "get_status", {}),
    ("get_log (current)", "get_log", {"limit": 1000, "allBranches": False}),
    ("get_log (all)", "get_log", {"limit": 1000, "allBranches": True}),
    ("list_tree", "list_tree", {}),
    ("list_branches", "list_branches", {}),
    ("ahead_behind", "ahead_behind", {}),
    ("list_stashes", "list_stashes", {}),
    ("list_tags", "list_tags", {}),
    ("unpushed_commits", "unpushed_commits", {}),
    ("operation_state", "operation_state", {}),
]
# What `refresh` sends at once.
REFRESH = ["get_status", "list_branches", "ahead_behind", "list_tree", "get_log (current)",
           "list_stashes", "list_tags", "unpushed_commits", "operation_state"]

# Variables of the recording shell itself, not of the runner. Each recorded
# run writes a file of its own: a command may run several at once.
SHELL_NOISE = {"PWD", "OLDPWD", "SHLVL", "_", "BRIMWATER_BENCH_GITLOG", "PATH"}

RECORDER = """#!/bin/sh
{
  printf '%s\\0' "$(pwd -P)" "$#"
  for a in "$@"; do printf '%s\\0' "$a"; done
  env -0
  printf '\\0'
} > "$BRIMWATER_BENCH_GITLOG.$$"
exec REAL_GIT "$@"
"""


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def quartiles(xs):
    if len(xs) < 4:
        return (min(xs), max(xs)) if xs else (float("nan"), float("nan"))
    q = statistics.quantiles(xs, n=4)
    return q[0], q[2]


class Recorder:
    """Sends requests through brimwater-dispatch with a recording git."""

    def __init__(self, dispatch, env):
        self.dir = tempfile.mkdtemp(prefix="bw-bench-rec-")
        self.log = os.path.join(self.dir, "git.log")
        real = shutil.which("git", path=env["PATH"])
        with open(os.path.join(self.dir, "git"), "w") as f:
            f.write(RECORDER.replace("REAL_GIT", real))
        os.chmod(os.path.join(self.dir, "git"), 0o755)
        self.real_git = real
        self.env = dict(env, PATH=self.dir + ":" + env["PATH"], BRIMWATER_BENCH_GITLOG=self.log)
        self.base_env = env
        self.proc = subprocess.Popen([dispatch], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=self.env, text=True)
        self.next_id = 0

    def records(self):
        return sorted(glob.glob(self.log + ".*"))

    def send(self, cmd, args):
        for path in self.records():
            os.remove(path)
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline())
        runs = []
        for path in self.records():
            with open(path, "rb") as f:
                runs += self.parse(f.read())
        return reply, runs

    def parse(self, data):
        items = data.split(b"\0")
        runs, i = [], 0
        while i + 1 < len(items) and items[i]:
            cwd = items[i].decode()
            argc = int(items[i + 1])
            args = [a.decode("utf-8", "surrogateescape") for a in items[i + 2:i + 2 + argc]]
            i += 2 + argc
            env = {}
            while i < len(items) and items[i]:
                key, _, value = items[i].decode("utf-8", "surrogateescape").partition("=")
                env[key] = value
                i += 1
            i += 1
            overrides = {k: v for k, v in env.items()
                         if k not in SHELL_NOISE and self.base_env.get(k) != v}
            runs.append({"program": self.real_git, "args": args, "cwd": cwd, "env": overrides})
        return runs

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def build_cases(recorder, fixtures, notes):
    singles, batches = [], []
    for fixture, work in fixtures:
        recorded = {}
        for label, cmd, extra in COMMANDS:
            args = dict({"repoPath": work}, **extra)
            reply, runs = recorder.send(cmd, args)
            if "err" in reply:
                notes.append(f"{label} on {fixture}: not measured, it answers {json.dumps(reply['err'])[:120]}")
                continue
            recorded[label] = {"cmd": cmd, "args": args, "runs": runs}
            singles.append({"name": label, "fixture": fixture, "kind": "single",
                            "requests": [recorded[label]]})
        present = [recorded[label] for label in REFRESH if label in recorded]
        missing = [label for label in REFRESH if label not in recorded]
        if missing:
            notes.append(f"refresh on {fixture}: sent without {', '.join(missing)} (not built)")
        batches.append({"name": f"refresh ({len(present)} reads at once)", "fixture": fixture,
                        "kind": "batch", "requests": present})
    return singles, batches


def history_inputs():
    """The comparison and 100k-commit repositories of bench/history_fixture.py."""
    cache = os.environ.get("BRIMWATER_FIXTURES", os.path.join(TOP, "build", "bench", "fixtures"))
    out = subprocess.run([sys.executable, os.path.join(HERE, "history_fixture.py"), cache], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


# A path fragment that names one file in each top folder of the large
# fixture: 20 hits among 100,000 files.
GREP_RARE = "charlie02/zulu_051"
GREP_FIXTURE = "grep-v2"


def grep_fixture():
    """A work tree with 1,200,000 lines that match "needle", in 1,200 files
    of 1,000 lines, and 64 minified lines of 2 MB that match "minified",
    built once into the fixture cache. (Git's threads each hold a whole
    file's hits before writing them, so a few files of 100,000 matching
    lines each make git itself slow to answer its first hit.)"""
    cache = os.environ.get("BRIMWATER_FIXTURES", os.path.join(TOP, "build", "bench", "fixtures"))
    dest = os.path.join(cache, GREP_FIXTURE)
    work = os.path.join(dest, "work")
    if os.path.exists(os.path.join(dest, "done")):
        return work
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(os.path.join(work, "lines"))
    os.makedirs(os.path.join(work, "min"))
    for part in range(1200):
        with open(os.path.join(work, "lines", f"part_{part:04}.txt"), "w") as f:
            f.writelines(f"needle line {i} of part {part}\n" for i in range(1000))
    filler = "x=1;" * (512 * 1024)
    for bundle in range(4):
        with open(os.path.join(work, "min", f"bundle_{bundle}.min.js"), "w") as f:
            for line in range(16):
                f.write(f"/*minified {bundle}.{line}*/{filler}\n")
    git_out(work, "init", "-q", "-b", "main")
    git_out(work, "add", ".")
    git_out(work, "-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q", "-m", "grep")
    open(os.path.join(dest, "done"), "w").close()
    return work


def grep_cases(recorder, fixtures, notes):
    """grep_repo of a rare word on the large fixture against the same git
    grep; of a word on 1.2 M lines, which stops at 2,000 hits, against the
    raw grep read to its end; of hits in 2 MB lines. The core's resident
    growth is measured for the last two."""
    flags = {"caseSensitive": False, "regex": False, "wholeWord": False, "searchKey": "", "searchSerial": 0}
    requests = [(name, work, GREP_RARE, False, 1.10) for name, work in fixtures if name == "large"]
    grep_work = grep_fixture()
    requests += [("grep", grep_work, "needle", True, 0.20), ("grep", grep_work, "minified", True, None)]
    labels = {GREP_RARE: "grep_repo (rare word, 20 hits)", "needle": "grep_repo (1.2 M matching lines)",
              "minified": "grep_repo (64 hits in 2 MB lines)"}
    cases = []
    for fixture, work, query, memory, goal in requests:
        args = dict({"repoPath": work, "query": query}, **flags)
        reply, runs = recorder.send("grep_repo", args)
        if "err" in reply:
            notes.append(f"grep_repo on {fixture}: not measured, it answers {json.dumps(reply['err'])[:120]}")
            continue
        case = {"name": labels[query], "fixture": fixture, "kind": "single", "memory": memory,
                "requests": [{"cmd": "grep_repo", "args": args, "runs": runs}]}
        if goal is not None:
            case["goal_ratio"] = goal
        cases.append(case)
    return cases


def git_line(cwd, *args):
    return subprocess.run(["git", *args], cwd=cwd, check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def history_cases(recorder, fixtures, history, notes):
    """commit_files of a commit of each fixture and of the comparison's base
    tree (2,400 added files); compare_refs of two branches 500 commits apart
    with 2,000 changed files, and of the page figures' two tags about 40 MB
    of patch apart."""
    requests = []
    for fixture, work in fixtures:
        hash_ = git_line(work, "rev-list", "--no-merges", "--max-count=1", "HEAD")
        requests.append(("commit_files", fixture, "commit_files", {"repoPath": work, "hash": hash_}))
    cmp = history["compare"]
    requests.append(("commit_files (2,400 files)", "compare", "commit_files",
                     {"repoPath": cmp, "hash": git_line(cmp, "rev-parse", "main")}))
    requests.append(("compare_refs (500 commits, 2,000 files)", "compare", "compare_refs",
                     {"repoPath": cmp, "base": "base", "target": "target"}))
    tags, info = compare_range.fixture()
    requests.append((f"compare_refs ({info['patch_bytes'] / 1e6:.0f} MB of patch, {info['files']:,} files)",
                     "2 tags", "compare_refs", {"repoPath": tags, "base": info["base"], "target": info["target"]}))
    cases = []
    for label, fixture, cmd, args in requests:
        reply, runs = recorder.send(cmd, args)
        if "err" in reply:
            notes.append(f"{label} on {fixture}: not measured, it answers {json.dumps(reply['err'])[:120]}")
            continue
        if fixture == "2 tags":
            # Against the one `git diff` of the range that the answer is cut
            # from, as the page's figure has it, whatever else the core runs.
            runs = [r for r in runs if "--name-status" not in r["args"]]
        cases.append({"name": label, "fixture": fixture, "kind": "single",
                      "requests": [{"cmd": cmd, "args": args, "runs": runs}]})
    return cases


LOG_ROWS = ("refresh after a stage vs refresh without get_log", "get_log (current), first read")


def log_cases(recorder, history, tmp, notes):
    """The log read kept from the last one, on a clone of the 80,000-commit
    history without a commit-graph file (a log in date order walks all of it
    there): a refresh after a stage, which changes no ref, against the same
    refresh without its log read; and a first read, the configuration
    changed before each side so nothing is kept, against the raw git log."""
    src = os.path.join(os.path.dirname(history["log"]), "src")
    scratch = os.path.join(tmp, "log-clone")
    git_out(tmp, "clone", "-q", src, scratch)
    for key, value in (("gc.auto", "0"), ("maintenance.auto", "false"), ("fetch.writeCommitGraph", "false")):
        git_out(scratch, "config", key, value)
    if os.path.exists(os.path.join(scratch, ".git", "objects", "info", "commit-graph")):
        notes.append("log rows: the clone has a commit-graph file; the figures do not show the slow walk")
    stage = {"program": "/bin/sh", "args": ["-c", "date +%s%N > staged.txt && git add staged.txt"],
             "cwd": scratch, "env": {}}
    reconfigure = {"program": "/bin/sh", "args": ["-c", "git config bench.round \"$(date +%s%N)\""],
                   "cwd": scratch, "env": {}}
    subprocess.run(["/bin/sh", "-c", stage["args"][1]], cwd=scratch, check=True)
    recorded = {}
    for label, cmd, extra in COMMANDS:
        if label not in REFRESH:
            continue
        args = dict({"repoPath": scratch}, **extra)
        reply, runs = recorder.send(cmd, args)
        if "err" in reply:
            notes.append(f"{label} on log: not measured, it answers {json.dumps(reply['err'])[:120]}")
            return []
        recorded[label] = {"cmd": cmd, "args": args, "runs": runs}
    log = recorded["get_log (current)"]
    refresh = [recorded[label] for label in REFRESH]
    return [
        {"name": LOG_ROWS[0], "fixture": "log", "kind": "versus",
         "reset": [stage], "requests": refresh, "baseline": [r for r in refresh if r is not log]},
        {"name": LOG_ROWS[1], "fixture": "log", "kind": "single",
         "reset": [reconfigure], "requests": [log]},
    ]


def versus_row(r):
    ours, base = median(r["ours_ms"]), median(r["raw_ms"])
    paired = median([o / w for o, w in zip(r["ours_ms"], r["raw_ms"]) if w > 0])
    return {"command": r["name"], "fixture": r["fixture"], "cores": os.cpu_count(),
            "median_ms_ours": round(ours, 2), "median_ms_raw": round(base, 2),
            "ratio": round(ours / base, 3) if base else None, "paired_ratio": round(paired, 3),
            "iqr_ms_ours": [round(x, 2) for x in quartiles(r["ours_ms"])],
            "iqr_ms_raw": [round(x, 2) for x in quartiles(r["raw_ms"])],
            "goal": "ours <= 1.10 x the same refresh without its log read", "meets": paired <= 1.10,
            "errors": r["errors"]}


def graph_rows(fixtures, history, notes):
    """computeGraph against the raw `git log --format="%H %P"` of the same
    commits (bench/graph_bench.mjs): 10k and 50k commits of the large
    fixture, 100k of the generated history."""
    node = shutil.which("node")
    if not node:
        notes.append("graph layout: not measured, node is missing")
        return []
    specs = []
    for fixture, work in fixtures:
        if fixture == "large":
            specs += [f"{work}:10000:large", f"{work}:50000:large"]
    specs.append(f"{history['graph']}:100000:generated")
    done = subprocess.run([node, os.path.join(HERE, "graph_bench.mjs"), *specs], stdout=subprocess.PIPE,
                          text=True, check=True)
    rows = []
    for line in done.stdout.splitlines():
        r = json.loads(line)
        lo, hi = r["us_per_commit_range"]
        rows.append({"command": f"computeGraph {r['commits']:,} commits ({r['lanes']} lanes, "
                                f"{r['us_per_commit']:.2f} us/commit, range {lo:.2f}-{hi:.2f})",
                     "fixture": r["label"], "cores": os.cpu_count(),
                     "median_ms_ours": r["median_ms_ours"], "median_ms_raw": r["median_ms_raw"],
                     "ratio": r["ratio"], "goal": "ours <= 0.5 x raw git log --format=\"%H %P\"",
                     "meets": r["ratio"] <= 0.5, "us_per_commit": r["us_per_commit"]})
    return rows


def git_out(cwd, *args, stdin=None):
    return subprocess.run(["git", *args], cwd=cwd, input=stdin, check=True,
                          stdout=subprocess.PIPE).stdout.decode().strip()


def scratch_repository(fixture, work, tmp):
    """A clone of the fixture's work tree to change, with a branch 1,000 files
    away, a commit to cherry-pick, and a bare remote 100 commits ahead.
    Answers the clone's folder and the shell text that puts it back."""
    scratch = os.path.join(tmp, "work")
    remote = os.path.join(tmp, "remote.git")
    git_out(tmp, "clone", "-q", work, scratch)
    for key, value in (("user.name", "Bench"), ("user.email", "bench@example.com"),
                       ("core.logAllRefUpdates", "false"), ("gc.auto", "0"), ("maintenance.auto", "false")):
        git_out(scratch, "config", key, value)
    base = git_out(scratch, "rev-parse", "HEAD")
    paths = git_out(scratch, "ls-files").split("\n")

    def fast_import(git_dir, ref, start, commits):
        # One stream; each commit is a list of (path, text) changes.
        stream = []
        for i, changes in enumerate(commits):
            stream.append(f"commit {ref}\ncommitter Bench <bench@example.com> {1700000000 + i} +0000\n"
                          f"data 12\nbench commit\n".encode())
            if i == 0:
                stream.append(f"from {start}\n".encode())
            for path, text in changes:
                data = text.encode()
                stream.append(f"M 100644 inline {path}\ndata {len(data)}\n".encode() + data + b"\n")
        subprocess.run(["git", "--git-dir", git_dir, "fast-import", "--quiet"],
                       input=b"".join(stream) + b"done\n", check=True)

    git_dir = os.path.join(scratch, ".git")
    # "bench-far": one commit changing 1,000 files; "bench-pick": one file.
    fast_import(git_dir, "refs/heads/bench-far", base, [[(p, f"far {p}\n") for p in paths[:1000]]])
    fast_import(git_dir, "refs/heads/bench-pick", base, [[(paths[-1], "picked\n")]])
    pick = git_out(scratch, "rev-parse", "bench-pick")

    git_out(tmp, "clone", "-q", "--bare", scratch, remote)
    git_out(scratch, "remote", "set-url", "origin", remote)
    git_out(scratch, "fetch", "-q", "--prune", "origin")
    # The new commits live in the remote only, so each fetch brings them.
    fast_import(remote, "refs/heads/main", base, [[(paths[(i * 37) % len(paths)], f"ahead {i}\n")] for i in range(100)])
    keep = os.path.join(tmp, "keep")
    with open(keep, "w") as f:
        f.write("\n".join(sorted(os.listdir(os.path.join(scratch, ".git", "objects", "pack")))) + "\n")
    # Everything back as it was: main at its tip, checked out and clean,
    # origin/main behind, and the packs the last fetch brought gone.
    reset = (f"cd '{scratch}' && git switch -q -f main && git reset -q --hard {base} && "
             f"git update-ref refs/remotes/origin/main {base} && "
             f"rm -f .git/ORIG_HEAD .git/FETCH_HEAD && "
             f"for f in .git/objects/pack/*; do grep -qxF \"${{f##*/}}\" '{keep}' || rm -f \"$f\"; done")
    return scratch, reset, pick


def build_changing_cases(recorder, fixture, work, tmp, notes):
    """Commands that change the repository, on a scratch clone put back
    before each side of each round."""
    scratch, reset, pick = scratch_repository(fixture, work, tmp)
    reset_run = {"program": "/bin/sh", "args": ["-c", reset], "cwd": scratch, "env": {}}
    cases = []
    for label, cmd, extra in [("switch_branch (1,000 files apart)", "switch_branch", {"name": "bench-far"}),
                              ("fetch (remote 100 commits ahead)", "fetch", {}),
                              ("pull --ff-only (100 commits)", "pull", {"mode": "ff-only", "autostash": False}),
                              ("cherry_pick (one commit)", "cherry_pick", {"hash": pick})]:
        subprocess.run(["/bin/sh", "-c", reset], check=True)
        args = dict({"repoPath": scratch}, **extra)
        reply, runs = recorder.send(cmd, args)
        if "err" in reply:
            notes.append(f"{label} on {fixture}: not measured, it answers {json.dumps(reply['err'])[:120]}")
            continue
        cases.append({"name": label, "fixture": fixture, "kind": "single", "reset": [reset_run],
                      "requests": [{"cmd": cmd, "args": args, "runs": runs}]})
    return cases


def gh_replies(tmp):
    """Recorded-shape gh outputs: 50 pull requests, one with its lists, a
    300-file diff of 20,000 lines."""
    def pr(n):
        return {"author": {"id": "U%d" % n, "is_bot": False, "login": "user%d" % n, "name": "User"},
                "baseRefName": "main", "headRefName": "topic-%d" % n, "isDraft": n % 7 == 0, "number": n,
                "reviewDecision": "REVIEW_REQUIRED" if n % 2 else "", "state": "OPEN",
                "statusCheckRollup": [{"__typename": "CheckRun", "completedAt": "2024-01-01T00:00:00Z",
                                       "conclusion": "SUCCESS", "detailsUrl": "https://ci.example/%d/%d" % (n, c),
                                       "name": "check %d" % c, "startedAt": "2024-01-01T00:00:00Z",
                                       "status": "COMPLETED", "workflowName": "CI"} for c in range(6)],
                "title": "Change number %d of the series" % n}
    detail = dict(pr(12), body="A description.\n" * 40, additions=900, deletions=300,
                  commits=[{"oid": "%040x" % i} for i in range(30)], mergeable="MERGEABLE",
                  mergeStateStatus="CLEAN", url="https://github.com/acme/app/pull/12",
                  comments=[{"author": {"login": "r%d" % i}, "body": "Comment %d" % i,
                             "createdAt": "2024-01-02T03:04:05Z"} for i in range(40)],
                  reviews=[{"author": {"login": "r%d" % i}, "state": "COMMENTED", "body": "ok"} for i in range(20)],
                  reviewRequests=[{"__typename": "User", "login": "bob"}, {"__typename": "Team", "slug": "core"}])
    lines = []
    for f in range(300):
        lines += ["diff --git a/src/dir%d/file %d.ts b/src/dir%d/file %d.ts" % (f % 9, f, f % 9, f),
                  "index 0123456..89abcde 100644", "--- a/src/dir%d/file %d.ts\t" % (f % 9, f),
                  "+++ b/src/dir%d/file %d.ts\t" % (f % 9, f)]
        body = 20000 // 300 - 4
        lines.append("@@ -1,%d +1,%d @@" % (body, body))
        for i in range(body):
            lines.append(("+" if i % 3 == 0 else "-" if i % 3 == 1 else " ") + "  const value%d = compute(%d);" % (i, i))
    replies = {"pr_list": json.dumps([pr(n) for n in range(1, 51)]) + "\n",
               "pr_view": json.dumps(detail) + "\n",
               "pr_files": "\n".join(lines) + "\n",
               "pr_create": "https://github.com/acme/app/pull/51\n",
               "silent": ""}
    out = {}
    for name, text in replies.items():
        folder = os.path.join(tmp, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "stdout"), "w") as f:
            f.write(text)
        out[name] = folder
    return out, len(lines)


def gh_rows(driver, dispatch, warmup, rounds, notes):
    """Each gh command through brimwater-dispatch against the fake gh run it
    makes, as the fake recorded it (arguments, folder, the variables set)."""
    fake_dir = os.path.join(TOP, "tests", "support", "fake-gh")
    fake = os.path.join(fake_dir, "gh")
    rows = []
    saved = dict(os.environ)
    with tempfile.TemporaryDirectory(prefix="bw-bench-gh-") as tmp:
        replies, diff_lines = gh_replies(tmp)
        # A repository on a branch with "main" beside it: pr_create checks both.
        repo = os.path.join(tmp, "repo")
        git_env = dict(saved, GIT_AUTHOR_NAME="b", GIT_AUTHOR_EMAIL="b@x", GIT_COMMITTER_NAME="b",
                       GIT_COMMITTER_EMAIL="b@x")
        for step in (["init", "-q", "-b", "main", repo], ["-C", repo, "commit", "-q", "--allow-empty", "-m", "i"],
                     ["-C", repo, "switch", "-q", "-c", "topic"]):
            subprocess.run(["git", *step], check=True, env=git_env)
        log = os.path.join(tmp, "calls.jsonl")
        body = "A description of the change.\n\n" + "- a point with \"quotes\" and `code`\n" * 100
        commands = [("pr_list (50)", "pr_list", {}, "pr_list"), ("pr_view", "pr_view", {"number": 12}, "pr_view"),
                    ("pr_files (300 files, %d lines)" % diff_lines, "pr_files", {"number": 12}, "pr_files"),
                    ("gh_accounts (2.46, two accounts)", "gh_accounts", None, None),
                    ("pr_create (4 KB body)", "pr_create", {"title": "Add the thing", "body": body, "base": "main"},
                     "pr_create"),
                    ("pr_review (approve)", "pr_review", {"number": 12, "action": "approve", "body": body},
                     "silent"),
                    ("pr_comment", "pr_comment", {"number": 12, "body": body}, "silent"),
                    ("pr_merge (squash)", "pr_merge", {"number": 12, "method": "squash", "headOid": "a" * 40},
                     "silent"),
                    ("pr_add_reviewer", "pr_add_reviewer", {"number": 12, "reviewer": "bob,acme/core"}, "silent"),
                    ("pr_remove_reviewer", "pr_remove_reviewer", {"number": 12, "reviewer": "bob"}, "silent")]
        try:
            for label, cmd, extra, reply in commands:
                env = dict(saved, PATH=fake_dir + ":" + saved["PATH"], FAKE_GH_LOG=log, FAKE_GH_VERSION="2.46",
                           FAKE_GH_AUTH="two", FAKE_GH_REPLY=replies.get(reply, tmp))
                os.environ.clear()
                os.environ.update(env)
                if os.path.exists(log):
                    os.remove(log)
                args = {} if extra is None else dict({"repoPath": repo}, **extra)
                probe = subprocess.run([dispatch], input=json.dumps({"id": 1, "cmd": cmd, "args": args}) + "\n",
                                       stdout=subprocess.PIPE, text=True, env=env).stdout
                if '"err"' in probe[:200] or not os.path.exists(log):
                    notes.append(f"{label}: not measured, it answers {probe[:160]}")
                    continue
                with open(log) as f:
                    call = json.loads(f.readline())
                os.remove(log)
                overrides = {k: v for k, v in call["env"].items() if saved.get(k) != v}
                case = {"name": label, "fixture": "fake gh", "kind": "single",
                        "requests": [{"cmd": cmd, "args": args,
                                      "runs": [{"program": fake, "args": call["argv"], "cwd": call["cwd"],
                                                "env": overrides}]}]}
                env.pop("FAKE_GH_LOG")
                os.environ.clear()
                os.environ.update(env)
                for r in run_driver(driver, dispatch, [case], warmup, rounds):
                    row = single_row(r, {})
                    raw = row["median_ms_raw"]
                    if cmd == "pr_files":
                        row["goal"] = "ours <= 1.10 x the fake's output + 10 ms, per round"
                        row["meets"] = row["paired_diff_ms"] <= 0.10 * raw + 10.0
                    else:
                        row["goal"] = "ours <= 1.10 x the gh run, per round"
                        row["meets"] = row["paired_diff_ms"] <= 0.10 * raw
                    rows.append(row)
        finally:
            os.environ.clear()
            os.environ.update(saved)
    return rows


def run_driver(driver, dispatch, cases, warmup, rounds, prefix=()):
    with tempfile.TemporaryDirectory(prefix="bw-bench-") as tmp:
        plan = os.path.join(tmp, "plan.json")
        out = os.path.join(tmp, "out.json")
        with open(plan, "w") as f:
            json.dump({"dispatch": [dispatch], "warmup": warmup, "rounds": rounds, "cases": cases}, f)
        subprocess.run([*prefix, driver, plan, out], check=True)
        with open(out) as f:
            return json.load(f)


def single_row(r, goals):
    ours, raw = median(r["ours_ms"]), median(r["raw_ms"])
    # Each round runs ours and raw back to back, so the per-round difference
    # is what other load on the machine disturbs least; the verdict uses it.
    diff = median([o - w for o, w in zip(r["ours_ms"], r["raw_ms"])])
    paired = median([o / w for o, w in zip(r["ours_ms"], r["raw_ms"]) if w > 0])
    row = {"command": r["name"], "fixture": r["fixture"], "cores": os.cpu_count(),
            "median_ms_ours": round(ours, 2), "median_ms_raw": round(raw, 2),
            "ratio": round(ours / raw, 3) if raw else None,
            "paired_ratio": round(paired, 3), "paired_diff_ms": round(diff, 2),
            "iqr_ms_ours": [round(x, 2) for x in quartiles(r["ours_ms"])],
            "iqr_ms_raw": [round(x, 2) for x in quartiles(r["raw_ms"])],
            "min_ms_ours": round(min(r["ours_ms"]), 2), "min_ms_raw": round(min(r["raw_ms"]), 2),
            "git_runs": r["git_runs"], "reply_bytes": r["reply_bytes"],
            "goal": "ours <= max(1.10 x raw, raw + 5 ms), per round",
            "meets": diff <= max(0.10 * raw, 5.0), "errors": r["errors"]}
    goal = goals.get((r["name"], r["fixture"]))
    if goal is not None and goal < 1:
        # A command that reads less than the raw run: the ratio is the goal.
        row["goal"] = f"ours <= {goal:.2f} x raw (the same git run read to its end)"
        row["meets"] = paired <= goal
    if "rss_growth_mb" in r:
        growth = max(r["rss_growth_mb"]) if r["rss_growth_mb"] else float("nan")
        row["rss_growth_mb_max"] = round(growth, 1)
        row["goal"] += "; core resident growth <= 32 MB"
        meets_memory = growth <= 32
        row["meets"] = meets_memory if goal is None else (row["meets"] and meets_memory)
        row["raw_stdout_bytes"] = r.get("raw_stdout_bytes")
    return row


def batch_rows(r, cores):
    ours = median(r["ours_ms"])

    def against(key):
        return median(r[key]), median([o / w for o, w in zip(r["ours_ms"], r[key]) if w > 0])

    base = {"fixture": r["fixture"], "cores": cores, "median_ms_ours": round(ours, 2),
            "iqr_ms_ours": [round(x, 2) for x in quartiles(r["ours_ms"])], "errors": r["errors"]}
    slowest, p_slowest = against("raw_slowest_ms")
    serial, p_serial = against("raw_serial_ms")
    parallel, p_parallel = against("raw_parallel_ms")
    return [
        dict(base, command=f"{r['name']} vs slowest single raw", median_ms_raw=round(slowest, 2),
             ratio=round(ours / slowest, 3), paired_ratio=round(p_slowest, 3),
             goal="ours <= 1.30 x slowest single raw", meets=p_slowest <= 1.30),
        dict(base, command=f"{r['name']} vs serial sum of raw", median_ms_raw=round(serial, 2),
             ratio=round(ours / serial, 3), paired_ratio=round(p_serial, 3),
             goal="well under the serial sum (<= 0.8 x)", meets=p_serial <= 0.8),
        dict(base, command=f"{r['name']} vs raw runs at once", median_ms_raw=round(parallel, 2),
             ratio=round(ours / parallel, 3), paired_ratio=round(p_parallel, 3),
             goal="(floor: the same git runs started at once)", meets=None),
    ]


def footprint(build, launches, notes, repo=None):
    """Start-up to first paint and idle PSS, ours against the minimal window;
    with `repo`, also the idle PSS with that repository open."""
    probe = os.path.join(build, "bench-paint-probe")
    minimal = os.path.join(build, "bench-minimal-window")
    program = os.path.join(build, "brimwater")
    for path in (probe, minimal, program):
        if not os.path.exists(path):
            notes.append(f"footprint: not measured, {os.path.basename(path)} is not built")
            return []
    if not shutil.which("xvfb-run"):
        notes.append("footprint: not measured, xvfb-run is missing")
        return []
    samples = {"ours": [], "minimal": [], "ours-repo": []}
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
           os.path.join(HERE, "footprint.sh"), build, str(launches)] + ([repo] if repo else [])
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=60 + (60 if repo else 30) * launches)
    for line in done.stdout.splitlines():
        key, _, text = line.partition(" ")
        if key not in samples:
            continue
        try:
            value = json.loads(text)
        except ValueError:
            notes.append(f"footprint: a launch of {key} gave no figures")
            continue
        if value["first_paint_ms"] < 0:
            notes.append(f"footprint: {key} showed no page content within 30 s")
            continue
        samples[key].append(value)
    if not samples["ours"] or not samples["minimal"]:
        return []
    rows = []
    paint_o = median([s["first_paint_ms"] for s in samples["ours"]])
    paint_m = median([s["first_paint_ms"] for s in samples["minimal"]])
    rows.append({"command": "start-up to first paint", "fixture": "-", "cores": os.cpu_count(),
                 "median_ms_ours": round(paint_o, 1), "median_ms_raw": round(paint_m, 1),
                 "ratio": round(paint_o / paint_m, 3), "goal": "ours <= 1.3 x minimal window",
                 "meets": paint_o <= 1.3 * paint_m, "raw_is": "minimal GTK 4 + WebKitGTK 6.0 window"})
    pss_o = median([s["pss_kb"] for s in samples["ours"]]) / 1024
    pss_m = median([s["pss_kb"] for s in samples["minimal"]]) / 1024
    rows.append({"command": "memory idle (PSS, all processes)", "fixture": "-", "cores": os.cpu_count(),
                 "median_mb_ours": round(pss_o, 1), "median_mb_raw": round(pss_m, 1),
                 "ratio": round(pss_o / pss_m, 3), "goal": "ours <= 1.5 x minimal window",
                 "meets": pss_o <= 1.5 * pss_m, "raw_is": "minimal GTK 4 + WebKitGTK 6.0 window",
                 "processes_ours": samples["ours"][-1]["processes"],
                 "processes_minimal": samples["minimal"][-1]["processes"]})
    if samples["ours-repo"]:
        pss_r = median([s["pss_kb"] for s in samples["ours-repo"]]) / 1024
        rows.append({"command": "memory idle, large fixture open (graph of 1,000 commits)", "fixture": "large",
                     "cores": os.cpu_count(), "median_mb_ours": round(pss_r, 1), "median_mb_raw": round(pss_m, 1),
                     "ratio": round(pss_r / pss_m, 3), "goal": "ours <= 1.25 x minimal window and <= 232 MB",
                     "meets": pss_r <= 1.25 * pss_m and pss_r <= 232, "raw_is": "minimal GTK 4 + WebKitGTK 6.0 window",
                     "processes_ours": samples["ours-repo"][-1]["processes"]})
    return rows


def write_file(build, rounds, notes):
    """Saving through the command against the same bytes written, flushed and
    renamed directly, on the build folder's disk (a tmpfs would make fsync free)."""
    tool = os.path.join(build, "brimwater-write-bench")
    if not os.access(tool, os.X_OK):
        notes.append("write_file: brimwater-write-bench was not built")
        return []
    folder = os.path.join(build, "bench-write-file")
    done = subprocess.run([tool, folder, str(max(rounds, 15))], stdout=subprocess.PIPE, text=True, timeout=600)
    if done.returncode != 0:
        notes.append(f"write_file: brimwater-write-bench failed (exit {done.returncode})")
        return []
    r = json.loads(done.stdout)
    ratio = r["median_ms_ours"] / r["median_ms_raw"]
    return [{"command": "write_file 2 MB vs temp+fsync+rename", "fixture": "-", "cores": os.cpu_count(),
             "median_ms_ours": r["median_ms_ours"], "median_ms_raw": r["median_ms_raw"], "ratio": ratio,
             "paired_ratio": r["paired_ratio"], "goal": "ratio <= 1.2", "meets": ratio <= 1.2}]


def bridge(build, notes):
    """The bridge round trip, measured by the shell's own benchmark (bench/bridge.sh)
    inside the real program against a minimal WebKitGTK page in the same run;
    each call becomes a row of the table."""
    script = os.path.join(HERE, "bridge.sh")
    if not os.access(script, os.X_OK):
        notes.append("bridge: no bridge benchmark (bench/bridge.sh) is present yet")
        return None, []
    done = subprocess.run([script, build], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=900)
    print(done.stdout.rstrip())
    if done.returncode != 0:
        notes.append(f"bridge: bench/bridge.sh failed (exit {done.returncode})")
    rows, label = [], None
    for line in done.stdout.splitlines():
        head = re.match(r"bridge round trip, (.*):$", line.strip())
        if head:
            label = head.group(1)
            continue
        figures = re.search(r"median ([0-9.]+) ms.*minimal page median ([0-9.]+) ms; paired ratio ([0-9.]+)", line)
        if label and figures:
            ours, floor, paired = (float(x) for x in figures.groups())
            rows.append({"command": f"bridge round trip: {label}", "fixture": "-", "cores": os.cpu_count(),
                         "median_ms_ours": ours, "median_ms_raw": floor,
                         "ratio": round(ours / floor, 3) if floor else None, "paired_ratio": paired,
                         "raw_is": "the same round trip through a minimal WebKitGTK page with no core",
                         "goal": "ours <= 1.3 x minimal page", "meets": paired <= 1.3})
            label = None
    return done.stdout, rows


def print_table(rows):
    head = f"{'command':<50} {'fixture':<7} {'cores':>5} {'ours':>9} {'raw':>9} {'ratio':>6} {'paired':>6}  goal"
    print(head)
    print("-" * len(head) + "-" * 10)
    for r in rows:
        if "median_mb_ours" in r:
            ours, raw = f"{r['median_mb_ours']:.0f} MB", f"{r['median_mb_raw']:.0f} MB"
        elif r["median_ms_raw"] is None:
            ours, raw = f"{r['median_ms_ours']:.3f} ms", "-"
        elif r["median_ms_raw"] < 1:
            ours, raw = f"{r['median_ms_ours']:.3f} ms", f"{r['median_ms_raw']:.3f} ms"
        else:
            ours, raw = f"{r['median_ms_ours']:.1f} ms", f"{r['median_ms_raw']:.1f} ms"
        verdict = {True: "ok", False: "MISSED", None: "--"}[r.get("meets")]
        if r.get("errors"):
            verdict = "FAILED REPLY"
        ratio = "-" if r["ratio"] is None else f"{r['ratio']:.2f}"
        paired = f"{r['paired_ratio']:.2f}" if "paired_ratio" in r else "-"
        memory = f"  (core +{r['rss_growth_mb_max']} MB resident)" if "rss_growth_mb_max" in r else ""
        print(f"{r['command'][:50]:<50} {r['fixture']:<7} {r['cores']:>5} {ours:>9} {raw:>9} "
              f"{ratio:>6} {paired:>6}  {verdict}{memory}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--fixtures", default="medium,large")
    ap.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "15")))
    ap.add_argument("--warmup", type=int, default=3)
    ap.add_argument("--launches", type=int, default=3)
    ap.add_argument("--skip-footprint", action="store_true")
    ap.add_argument("--skip-changing", action="store_true")
    ap.add_argument("--only-gh", action="store_true", help="measure only the gh commands against the fake gh")
    ap.add_argument("--only", default="", help="measure only the single commands whose label starts with this")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    dispatch = os.path.join(build, "brimwater-dispatch")
    driver = os.path.join(build, "brimwater-bench")
    notes = []
    load_at_start = os.getloadavg()
    # Git reads no configuration of the machine or the user: both sides alike.
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null", LC_ALL="C")
    os.environ.update(env)

    if args.only_gh:
        args.fixtures = ""
    fixtures = []
    for name in filter(None, args.fixtures.split(",")):
        path = subprocess.run([os.path.join(TOP, "scripts", "fixtures", "fixture.sh"), name], check=True,
                              stdout=subprocess.PIPE, text=True).stdout.strip()
        fixtures.append((name, os.path.join(path, "work")))

    recorder = Recorder(dispatch, env)
    singles, batches, history = [], [], None
    if args.only_gh:
        args.only = "-"
        args.skip_changing = True
    if not args.only:
        singles, batches = build_cases(recorder, fixtures, notes)
    if not args.only or args.only.startswith(("commit_files", "compare_refs")):
        history = history_inputs()
        singles += history_cases(recorder, fixtures, history, notes)
    if not args.only_gh:
        singles += grep_cases(recorder, fixtures, notes)
    goals = {(c["name"], c["fixture"]): c.get("goal_ratio") for c in singles}
    if args.only:
        singles = [c for c in singles if c["name"].startswith(args.only)]
        batches = []
    scratch_tmp = tempfile.mkdtemp(prefix="bw-bench-scratch-")
    kept_log = []
    if any(name.startswith(args.only) for name in LOG_ROWS):
        kept_log = [c for c in log_cases(recorder, history or history_inputs(), scratch_tmp, notes)
                    if c["name"].startswith(args.only)]
    changing = []
    if not args.skip_changing and not args.only:
        # On the largest fixture asked for (the last one).
        name, work = fixtures[-1]
        changing = build_changing_cases(recorder, name, work, scratch_tmp, notes)
    recorder.close()

    rows = []
    print(f"== commands, {args.rounds} rounds after {args.warmup} warm-up, ours and raw interleaved", flush=True)
    for r in run_driver(driver, dispatch, singles, args.warmup, args.rounds):
        rows.append(single_row(r, goals))
    if not args.only_gh and (not args.only or superseded_search.LABEL.startswith(args.only)):
        print("== a query typed into one window's search: status read beside the last of six", flush=True)
        rows.extend(superseded_search.rows(dispatch, env, fixtures, min(args.rounds, 10), notes, median, quartiles))
    if fixtures and not args.skip_changing and (not args.only or commit_beside.LABEL.startswith(args.only)):
        print("== a status read beside a running commit of the same repository", flush=True)
        rows.extend(commit_beside.rows(dispatch, env, fixtures, scratch_tmp, min(args.rounds, 10), notes, median,
                                       quartiles))
    if fixtures and not args.skip_changing and (not args.only or stage_beside_fetch.LABEL.startswith(args.only)):
        print("== a stage beside a stalled fetch of the same repository", flush=True)
        rows.extend(stage_beside_fetch.rows(dispatch, env, fixtures, scratch_tmp, min(args.rounds, 10), notes,
                                            median, quartiles))
    print("== gh commands against the fake gh replaying recorded output", flush=True)
    rows.extend(gh_rows(driver, dispatch, args.warmup, args.rounds, notes))
    if changing:
        print("== changing commands on a scratch clone, put back before each side", flush=True)
        for r in run_driver(driver, dispatch, changing, 1, min(args.rounds, 10)):
            rows.append(single_row(r, {}))
    if kept_log:
        print("== log read kept from the last one (80,000 commits, no commit-graph)", flush=True)
        for r in run_driver(driver, dispatch, kept_log, args.warmup, args.rounds):
            rows.append(versus_row(r) if r["kind"] == "versus" else single_row(r, {}))
    shutil.rmtree(scratch_tmp, ignore_errors=True)
    print("== refresh: all reads at once", flush=True)
    for r in run_driver(driver, dispatch, batches, args.warmup, args.rounds):
        rows.extend(batch_rows(r, os.cpu_count()))
    if batches and os.cpu_count() > 2 and shutil.which("taskset"):
        print("== refresh on 2 cores (taskset -c 0,1)", flush=True)
        for r in run_driver(driver, dispatch, batches, args.warmup, args.rounds, prefix=("taskset", "-c", "0,1")):
            rows.extend(batch_rows(r, 2))

    bridge_out = None
    if not args.only:
        print("== graph layout against git log", flush=True)
        rows.extend(graph_rows(fixtures, history, notes))
        print("== write_file of 2 MB against a direct write, fsync and rename", flush=True)
        rows.extend(write_file(build, args.rounds, notes))
        print("== bridge round trip", flush=True)
        bridge_out, bridge_rows = bridge(build, notes)
        rows.extend(bridge_rows)
    if not args.skip_footprint and not args.only:
        print("== footprint: start-up and memory against a minimal window", flush=True)
        large = [work for name, work in fixtures if name == "large"]
        rows.extend(footprint(build, args.launches, notes, large[0] if large else None))

    print()
    print(f"load average at start {load_at_start[0]:.1f}, at end {os.getloadavg()[0]:.1f} "
          f"(other work on the machine shows in the figures)")
    print_table(rows)
    for note in notes:
        print("note:", note)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        json.dump({"machine": {"cpus": os.cpu_count(), "platform": platform.platform(),
                               "load_average_at_start": load_at_start,
                               "load_average_at_end": os.getloadavg(),
                               "git": subprocess.run(["git", "--version"], stdout=subprocess.PIPE,
                                                     text=True).stdout.strip()},
                   "results": rows, "bridge": bridge_out, "notes": notes}, f, indent=1)
        f.write("\n")
    print(f"\nresults: {args.out}")


if __name__ == "__main__":
    main()
