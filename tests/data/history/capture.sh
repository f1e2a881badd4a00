#!/bin/sh
# Re-creates the captured log, branch, tag and stash outputs of this folder
# from scratch, with a fixed identity and dates so the hashes repeat. The
# command lines are the ones the core runs.
set -eu
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME="Ada Tester" GIT_AUTHOR_EMAIL=ada@example.com
export GIT_COMMITTER_NAME="Ada Tester" GIT_COMMITTER_EMAIL=ada@example.com
at() { export GIT_AUTHOR_DATE="2024-01-0$1T03:04:05Z" GIT_COMMITTER_DATE="2024-01-0$1T03:04:05Z"; }

format='--pretty=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s%x00%b%x00'
log() { git --no-optional-locks log "$@" --date-order --max-count=1000 --no-color --decorate=short \
  --no-show-signature --encoding=UTF-8 "$format" --; }

git init -q -b main --bare "$work/remote.git"
git init -q -b main "$work/repo"
cd "$work/repo"
at 1; printf 'one\n' >a.txt && git add . && git commit -q -m root
at 2; printf 'two\n' >>a.txt && git commit -q --cleanup=verbatim -am "$(printf 'Body with blank lines\n\n  first paragraph, indented\n\n\nsecond paragraph\n\n \t\n')"
git remote add origin "$work/remote.git"
git push -q -u origin main
git symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main
git tag release-1
at 3; git checkout -q -b feature/x
printf 'side\n' >b.txt && git add . && git commit -q -m "$(printf 'Subject, with -> tag: and \037 and \036 inside')"
at 4; git checkout -q main
printf 'three\n' >>a.txt && git commit -q -am main-work
at 5; git merge -q --no-ff -m "Merge feature/x" feature/x
git tag -a -m "Annotated release" release-2
git branch plain
printf 'dirty\n' >>a.txt && git stash push -q -m "wip on a"
printf 'dirty again\n' >>a.txt && git stash push -q

log HEAD >"$out/log-head.bin"
log --all >"$out/log-all.bin"
git checkout -q --detach release-2
log HEAD >"$out/log-detached.bin"
git checkout -q main

git for-each-ref --format='%(refname)%09%(refname:lstrip=2)%09%(objectname:short)%09%(upstream:lstrip=2)%09%(upstream:track)%09%(committerdate:unix)' \
  refs/heads refs/remotes >"$out/branches.bin"
git for-each-ref --sort=-creatordate --format='%(refname:lstrip=2)%09%(objectname:short)%09%(subject)' \
  refs/tags >"$out/tags.bin"
git --no-optional-locks stash list -z --no-color --no-show-signature --encoding=UTF-8 \
  "--format=%gd$(printf '\037')%H$(printf '\037')%s" >"$out/stashes.bin"
