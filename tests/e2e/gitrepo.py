"""Small helpers to build the scenarios' repositories with real git."""
import os
import subprocess


def git(repo, *args, env=None):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, text=True, env=env).stdout


def write(repo, name, text):
    path = os.path.join(repo, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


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
