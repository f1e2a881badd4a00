"""A status read while a commit of the same repository runs, held in its
pre-commit hook, so the core holds the repository's lock for the whole read:
a read must not wait for it. Goal: at most 1.10 x the same read alone."""

import os
import subprocess

import beside

HOOK = """#!/bin/sh
touch '{started}'
read line < '{release}'
"""


def hold(scratch, started, release):
    hook = os.path.join(scratch, ".git", "hooks", "pre-commit")
    with open(hook, "w") as f:
        f.write(HOOK.format(started=started, release=release))
    os.chmod(hook, 0o755)


def prepare(scratch, i, held):
    # Each held commit needs something staged; the alone read sees the same tree.
    if held:
        return
    with open(os.path.join(scratch, "bench-commit.txt"), "w") as f:
        f.write(f"round {i}\n")
    subprocess.run(["git", "-C", scratch, "add", "bench-commit.txt"], check=True)


ROW = beside.Beside(
    label="get_status beside a running commit",
    goal=f"status <= {beside.LIMIT:.2f} x status alone (reads never wait for the lock)",
    held="commit's hook", timed="read", folder="commit-beside",
    config=(("core.logAllRefUpdates", "false"),),
    hold=hold,
    hold_command=lambda scratch, i: ("commit", {"repoPath": scratch, "message": f"bench round {i}", "amend": False}),
    timed_command=lambda scratch: ("get_status", {"repoPath": scratch}),
    prepare=prepare)
LABEL = ROW.label


def rows(*args):
    return beside.rows(ROW, *args)
