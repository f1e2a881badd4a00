#!/bin/sh
# Re-creates the captured standard error of a rebase of two commits, as git
# writes it on a dumb terminal (80 blanks clear the progress line) and on an
# xterm (an escape sequence does).
set -eu
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null LC_ALL=C
export GIT_AUTHOR_NAME="Ada Tester" GIT_AUTHOR_EMAIL=ada@example.com
export GIT_COMMITTER_NAME="Ada Tester" GIT_COMMITTER_EMAIL=ada@example.com
git init -q -b main "$work/repo"
cd "$work/repo"
c() { printf '%s\n' "$1" >"$1" && git add "$1" && git commit -q -m "$1"; }
c a; git switch -q -c side; c s; c t; git switch -q main; c m
for term in dumb xterm; do
  git branch -f "on-$term" side
  git switch -q "on-$term"
  TERM=$term git rebase main 2>"$out/rebase-$term.bin"
done
