"""Small helpers to build the scenarios' repositories with real git."""
import os
import subprocess


def isolated(**fixed):
    """git's environment for a scenario: no configuration of the machine or
    the user reaches it; `fixed` adds names, dates and the like."""
    return dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull, **fixed)


def on_date(when):
    """An isolated environment that makes every commit at `when`."""
    return isolated(GIT_AUTHOR_DATE=when, GIT_COMMITTER_DATE=when)


# The pull-request scenarios' author, on one date.
AS_ANN = isolated(GIT_AUTHOR_NAME="Ann", GIT_AUTHOR_EMAIL="ann@example.com", GIT_COMMITTER_NAME="Ann",
                  GIT_COMMITTER_EMAIL="ann@example.com", GIT_AUTHOR_DATE="1700000000 +0000",
                  GIT_COMMITTER_DATE="1700000000 +0000")

# The changes-list scenarios' date.
ON_ONE_DATE = on_date("2026-01-01T00:00:00Z")


def git(repo, *args, env=None, check=True):
    """Runs git in `repo` and answers its output; a failure (with `check`) raises with git's message."""
    r = subprocess.run(["git", "-C", repo, *args], capture_output=True, text=True, env=env)
    if check and r.returncode != 0:
        raise AssertionError(f"git {' '.join(args)}: {r.stderr}")
    return r.stdout


def write(repo, name, data):
    """Writes `data` (text or bytes) to the file `name` of `repo`, making its folders."""
    path = os.path.join(repo, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def status_lines(repo, *flags):
    """git's short status of `repo`, its lines sorted."""
    return sorted(git(repo, "status", "--porcelain", *flags, env=isolated()).splitlines())


def commit_all(repo, message, when):
    """Commits everything with author and committer dates at `when` (Unix seconds)."""
    env = dict(os.environ, GIT_AUTHOR_DATE=f"{when} +0000", GIT_COMMITTER_DATE=f"{when} +0000")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", message, env=env)


def init_repo(repo):
    """A new repository on "main" with one commit of README.md, as Ann Example."""
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
    git(repo, "config", "user.name", "Ann Example")
    git(repo, "config", "user.email", "ann@example.com")
    write(repo, "README.md", "app\n")
    commit_all(repo, "Initial commit", 1_700_000_000)
    return repo


def repo_with(path, files, env=ON_ONE_DATE):
    """A new repository on "main" at `path`, as Tess Tester, with `files`
    (name: text) in its first commit."""
    git(os.path.dirname(path), "init", "-q", "-b", "main", path, env=env)
    git(path, "config", "user.name", "Tess Tester", env=env)
    git(path, "config", "user.email", "tess@example.com", env=env)
    for name, text in files.items():
        write(path, name, text)
    git(path, "add", "-A", env=env)
    git(path, "commit", "-q", "-m", "First", env=env)
    return path


def demo_repo(s, name="demo", conflict=False):
    """A repository pushed to a bare remote, then: a staged file, a modified
    file, two untracked files in a folder and, when asked, a conflict."""
    def run(cwd, *args, check=True):
        return git(cwd, *args, env=ON_ONE_DATE, check=check)
    remote = os.path.join(s.tmp, name + "-origin.git")
    run(s.tmp, "init", "-q", "--bare", "-b", "main", remote)
    path = repo_with(os.path.join(s.tmp, name), {"a.txt": "one\ntwo\nthree\nfour\nfive\n",
                                                  "src/lib/x.ts": "export const x = 1;\n",
                                                  "src/lib/y.ts": "export const y = 1;\n", "c.txt": "base\n"})
    run(path, "remote", "add", "origin", remote)
    run(path, "push", "-q", "-u", "origin", "main")
    if conflict:
        run(path, "switch", "-q", "-c", "other")
        write(path, "c.txt", "theirs\n")
        run(path, "commit", "-q", "-am", "Theirs")
        run(path, "switch", "-q", "main")
        write(path, "c.txt", "ours\n")
        run(path, "commit", "-q", "-am", "Ours")
        run(path, "merge", "other", check=False)
    write(path, "src/lib/x.ts", "export const x = 2;\n")
    run(path, "add", "src/lib/x.ts")
    write(path, "a.txt", "one\nTWO\nthree\nFOUR\nfive\nsix\n")
    write(path, "new/n1.txt", "n1\n")
    write(path, "new/n2.txt", "n2\n")
    return path


def github_repo(s, branch="main"):
    """The repository "app": one commit of README.md by Ann, its origin on github.com; on `branch`."""
    def git_(cwd, *args):
        return git(cwd, *args, env=AS_ANN)
    repo = os.path.join(s.tmp, "app")
    git_(s.tmp, "init", "-q", "-b", "main", repo)
    write(repo, "README.md", "app\n")
    git_(repo, "add", "README.md")
    git_(repo, "commit", "-qm", "Initial commit")
    git_(repo, "remote", "add", "origin", "https://github.com/acme/app.git")
    # Whatever might still try the network for this origin meets a closed loopback port.
    git_(repo, "config", "http.https://github.com/.proxy", "http://127.0.0.1:9")
    if branch != "main":
        git_(repo, "switch", "-qc", branch)
    return repo


def served_with_feature(s):
    """acme/app served from a folder (answered as (root, repo)): "app" has
    pushed main there, then made a branch feature with one commit, and is back
    on main."""
    root = os.path.join(s.tmp, "served")
    os.makedirs(os.path.join(root, "acme"))
    bare = os.path.join(root, "acme", "app.git")
    git(s.tmp, "init", "-q", "--bare", "-b", "main", bare, env=AS_ANN)
    repo = github_repo(s)
    for args in (("push", "-q", bare, "refs/heads/main:refs/heads/main"), ("switch", "-qc", "feature")):
        git(repo, *args, env=AS_ANN)
    write(repo, "f.txt", "feature\n")
    for args in (("add", "f.txt"), ("commit", "-qm", "Feature work"), ("switch", "-q", "main")):
        git(repo, *args, env=AS_ANN)
    return root, repo
