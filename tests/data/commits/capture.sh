#!/bin/sh
# Re-creates the captured diff-tree, name-status, raw and patch outputs of this
# folder, with a fixed identity and dates so the hashes repeat. The command
# lines are the ones the core runs (commit-renames.bin adds -M, to show the
# two-path records the reader also takes).
set -eu
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME="Ada Tester" GIT_AUTHOR_EMAIL=ada@example.com
export GIT_COMMITTER_NAME="Ada Tester" GIT_COMMITTER_EMAIL=ada@example.com
at() { export GIT_AUTHOR_DATE="2024-02-0$1T03:04:05Z" GIT_COMMITTER_DATE="2024-02-0$1T03:04:05Z"; }
tree() { git -c core.quotepath=false diff-tree --no-commit-id --name-status -r -z --root "$@" --; }
range() { git -c core.quotepath=false -c diff.noprefix=false -c diff.mnemonicPrefix=false \
  -c diff.suppressBlankEmpty=false --literal-pathspecs diff --no-color --no-ext-diff --no-relative \
  --submodule=short --src-prefix=a/ --dst-prefix=b/ -U3 "$@" --; }

git init -q -b main "$work/repo"
cd "$work/repo"
at 1; printf 'one\n' >a.txt; printf 'spaced\n' >'my file.txt'; printf 'old\n' >moved.txt
git add . && git commit -q -m root
tree HEAD >"$out/commit-root.bin"
git tag base

at 2; git checkout -q -b topic
printf 'one\ntwo\n' >a.txt
printf 'tabbed\n' >"$(printf 'tab\there.txt')"
printf 'ünïcode\n' >'ünï.txt'
printf '\000\001\002binary' >blob.bin
printf 'more spaced\n' >>'my file.txt'
git mv moved.txt renamed.txt
printf -- '--dashes\n++pluses\nplain\n' >signs.txt
git add -A && git commit -q -m change
tree HEAD >"$out/commit-change.bin"
tree -M HEAD >"$out/commit-renames.bin"

at 3; rm a.txt && ln -s target a.txt && git add -A && git commit -q -m typechange
range --raw -z -p base...topic >"$out/compare-raw.bin"
range base...topic >"$out/compare-patch.bin"
