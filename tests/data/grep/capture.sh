#!/bin/sh
# Re-creates the captured `git grep -z` outputs of this folder from scratch,
# with the arguments the search uses and an isolated configuration.
set -eu
out=$(cd "$(dirname "$0")" && pwd)
. "$out/../capture_env.sh"
grep_z() {
  git --no-optional-locks -c core.quotepath=false grep --no-color --no-column --no-recurse-submodules -I -n -z \
    --untracked --exclude-standard "$@" --
}

git init -q -b main "$work/mixed"
cd "$work/mixed"
printf 'one foo\n\tfoo with a tab\nbar\n' >plain.txt
printf 'foo in crlf\r\nnothing\r\n' >crlf.txt
mkdir "ü dir" && printf 'foo ü\n' >"ü dir/späce name.txt"
printf 'foo in a\n' >"a
b.txt"
printf 'foo before NUL\0 binary\n' >binary.bin
printf 'ignored.txt\n' >.gitignore
printf 'foo ignored\n' >ignored.txt
git add plain.txt crlf.txt .gitignore binary.bin && git commit -q -m base
printf 'foo untracked\n' >untracked.txt
grep_z -i -F -e foo >"$out/mixed.bin"
