#!/usr/bin/env python3
"""Builds the history benchmark repositories with `git fast-import`, once,
into a cache folder, and prints their paths as JSON:

  compare/  two branches: "target" is 500 commits ahead of the fork point
            and changes 2,000 files (four per commit); "base" has 10 commits
            of its own after the fork.
  graph/    100,000 commits: a main line with topic branches that fork and
            merge back, several open at once, for the lane layout's largest
            size.
  log/      80,000 commits like graph/'s, over 1,000 files, cloned as a
            user would get it: refs packed, one pack, no commit-graph file,
            so a log in date order walks the whole history. The folder
            printed is the clone's work tree.
Fixed dates and contents, so every build gives the same ids.
"""
import json
import os
import subprocess
import sys

KEY = "v1"


def importer(path):
    subprocess.run(["git", "init", "-q", "-b", "main", path], check=True)
    return subprocess.Popen(["git", "fast-import", "--quiet", "--done"], cwd=path, stdin=subprocess.PIPE)


class Stream:
    def __init__(self, proc):
        self.proc = proc
        self.mark = 0
        self.when = 1_600_000_000

    def w(self, text):
        self.proc.stdin.write(text if isinstance(text, bytes) else text.encode())

    def blob(self, data):
        self.mark += 1
        data = data.encode()
        self.w(f"blob\nmark :{self.mark}\ndata {len(data)}\n")
        self.w(data + b"\n")
        return self.mark

    def commit(self, ref, message, parents=(), files=()):
        self.mark += 1
        self.when += 60
        msg = message.encode()
        self.w(f"commit {ref}\nmark :{self.mark}\ncommitter Ada <ada@example.com> {self.when} +0000\n"
               f"data {len(msg)}\n")
        self.w(msg + b"\n")
        for i, p in enumerate(parents):
            self.w(f"{'from' if i == 0 else 'merge'} :{p}\n")
        for path, blob in files:
            self.w(f"M 100644 :{blob} {path}\n")
        return self.mark

    def done(self):
        self.w("done\n")
        self.proc.stdin.close()
        if self.proc.wait() != 0:
            sys.exit("fast-import failed")


def text(seed, lines=40):
    return "\n".join(f"line {i} of file {seed}" for i in range(lines))


def build_compare(path):
    s = Stream(importer(path))
    files = [(f"dir{i // 100:02d}/file {i:04d}.txt", s.blob(text(i))) for i in range(2400)]
    fork = s.commit("refs/heads/main", "base tree", files=files)
    tip = fork
    for c in range(500):
        changed = []
        for j in range(4):
            i = c * 4 + j
            changed.append((files[i][0], s.blob(text(i) + f"\nchanged by commit {c}")))
        tip = s.commit("refs/heads/target", f"target {c}", [tip], changed)
    base = fork
    for c in range(10):
        i = 2000 + c
        base = s.commit("refs/heads/base", f"base {c}", [base], [(files[i][0], s.blob(text(i) + "\nbase"))])
    s.done()


def build_graph(path, total=100_000):
    s = Stream(importer(path))
    blob = s.blob("x")
    main = s.commit("refs/heads/main", "root", files=[("f", blob)])
    made = 1
    topics = []  # [ref, tip, commits left]
    n = 0
    while made < total:
        n += 1
        if len(topics) < 6 and n % 7 == 0:
            topics.append([f"refs/heads/t{n}", main, 3 + n % 17])
        if topics and n % 3 == 0:
            t = topics[n % len(topics)]
            t[1] = s.commit(t[0], f"topic {n}", [t[1]])
            t[2] -= 1
            made += 1
            if t[2] <= 0:
                main = s.commit("refs/heads/main", f"merge {t[0]}", [main, t[1]])
                made += 1
                topics.remove(t)
            continue
        main = s.commit("refs/heads/main", f"main {n}", [main])
        made += 1
    s.done()


def build_log(path, total=80_000, files=1000):
    src = os.path.join(path, "src")
    s = Stream(importer(src))
    names = [f"dir{i // 50:02d}/file{i:04d}.txt" for i in range(files)]
    tree = [(name, s.blob(f"{name}\n")) for name in names]
    main = s.commit("refs/heads/main", "root", files=tree)
    made = 1
    topics = {}  # slot -> [tip, commits left]; a merged topic's name is used again
    n = 0
    while made < total:
        n += 1
        change = [(names[n % files], s.blob(f"{names[n % files]} changed by {n}\n"))]
        if len(topics) < 6 and n % 7 == 0:
            slot = next(i for i in range(6) if i not in topics)
            topics[slot] = [main, 3 + n % 17]
        if topics and n % 3 == 0:
            slot = sorted(topics)[n % len(topics)]
            t = topics[slot]
            t[0] = s.commit(f"refs/heads/topic{slot}", f"topic {n}", [t[0]], change)
            t[1] -= 1
            made += 1
            if t[1] <= 0:
                main = s.commit("refs/heads/main", f"Merge topic{slot}", [main, t[0]])
                made += 1
                del topics[slot]
            continue
        main = s.commit("refs/heads/main", f"main {n}", [main], change)
        made += 1
        if made % 1000 == 0:
            s.w(f"reset refs/tags/v{made // 1000}\nfrom :{main}\n\n")
    s.done()
    work = os.path.join(path, "work")
    subprocess.run(["git", "clone", "-q", src, work], check=True)
    for key, value in (("gc.auto", "0"), ("maintenance.auto", "false"), ("fetch.writeCommitGraph", "false"),
                       ("user.name", "Bench"), ("user.email", "bench@example.com")):
        subprocess.run(["git", "config", key, value], cwd=work, check=True)
    if os.path.exists(os.path.join(work, ".git", "objects", "info", "commit-graph")):
        sys.exit("the log fixture must have no commit-graph file")


def main():
    cache = sys.argv[1]
    out = {}
    for name, build in (("compare", build_compare), ("graph", build_graph), ("log", build_log)):
        dest = os.path.join(cache, f"history-{name}-{KEY}")
        if not os.path.exists(os.path.join(dest, ".built")):
            subprocess.run(["rm", "-rf", dest], check=True)
            print(f"fixtures: building the history {name} repository (once)", file=sys.stderr)
            build(dest)
            open(os.path.join(dest, ".built"), "w").close()
        out[name] = os.path.join(dest, "work") if name == "log" else dest
    print(json.dumps(out))


if __name__ == "__main__":
    main()
