"""A stage while a fetch of the same repository talks to a remote that does
not answer: the fetch is held inside its upload-pack. A fetch takes no
work-tree lock, so the stage must not wait for it. Goal: at most 1.10 x the
same stage alone."""

import os
import subprocess

import beside

UPLOAD_PACK = """#!/bin/sh
touch '{started}'
read line < '{release}'
exec git upload-pack "$@"
"""
PATH = "bench-stage.txt"


def hold(scratch, started, release):
    script = os.path.join(scratch, ".git", "bench-upload-pack")
    with open(script, "w") as f:
        f.write(UPLOAD_PACK.format(started=started, release=release))
    os.chmod(script, 0o755)
    subprocess.run(["git", "-C", scratch, "config", "remote.origin.uploadpack", script], check=True)


def prepare(scratch, i, held):
    # A new text each time, so every stage has something to add.
    with open(os.path.join(scratch, PATH), "w") as f:
        f.write(f"{'beside' if held else 'alone'} {i}\n")


ROW = beside.Beside(
    label="stage_path beside a stalled fetch",
    goal=f"stage <= {beside.LIMIT:.2f} x stage alone (a fetch holds no work-tree lock)",
    held="fetch's upload-pack", timed="stage", folder="stage-beside-fetch", config=(),
    hold=hold,
    hold_command=lambda scratch, i: ("fetch", {"repoPath": scratch}),
    timed_command=lambda scratch: ("stage_path", {"repoPath": scratch, "path": PATH, "force": False}),
    prepare=prepare)
LABEL = ROW.label


def rows(*args):
    return beside.rows(ROW, *args)
