#!/bin/sh
# Re-creates the captured `git status --porcelain=v2 -z` outputs of this
# folder from scratch, with a fixed identity and dates so the hashes repeat.
set -eu
out=$(cd "$(dirname "$0")" && pwd)
. "$out/../capture_env.sh"
status() { git -c core.quotepath=false status --porcelain=v2 --branch --untracked-files=all -z; }

git init -q -b main --bare "$work/remote.git"
git init -q -b main "$work/mixed"
cd "$work/mixed"
for f in mod.txt del.txt "old name.txt" both.txt moved.txt; do printf '%s\n' "$f" >"$f"; done
git add . && git commit -q -m base
git remote add origin "$work/remote.git"
git push -q -u origin main
git commit -q --allow-empty -m ahead1
git commit -q --allow-empty -m ahead2
printf 'changed\n' >mod.txt && git add mod.txt
rm del.txt
git mv "old name.txt" "new name.txt"
git mv moved.txt renamed.txt && printf 'more\n' >>renamed.txt
printf 'staged\n' >both.txt && git add both.txt && printf 'again\n' >both.txt
printf 'new\n' >"added ü.txt" && git add "added ü.txt"
mkdir -p "dir/sub" && printf 'u\n' >"dir/sub/untracked	tab.txt"
printf 'n\n' >"line
break.txt"
status >"$out/mixed.bin"

git init -q -b main "$work/conflict"
cd "$work/conflict"
printf 'base\n' >both.txt && printf 'base\n' >gone.txt
git add . && git commit -q -m base
git checkout -q -b other
printf 'other\n' >both.txt && printf 'other\n' >gone.txt && printf 'other\n' >added.txt
git add . && git commit -q -m other
git checkout -q main
printf 'main\n' >both.txt && git rm -q gone.txt && printf 'main\n' >added.txt
git add . && git commit -q -m main
git merge -q other >/dev/null 2>&1 || true
status >"$out/conflict.bin"

git merge --abort
git checkout -q --detach HEAD
status >"$out/detached.bin"
