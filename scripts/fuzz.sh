#!/usr/bin/env bash
# `make fuzz`: builds every libFuzzer target (fuzz/fuzz_*.cpp)
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/,
# seeds each corpus from the captured git outputs of the tests, then runs the
# targets side by side for SECONDS each (default 180).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Corpora stay in build-fuzz/corpus/ between runs; a crash is written to
# build-fuzz/crashes/ and makes the script fail.
set -euo pipefail
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-180}
shift || true
build=build-fuzz
cxx=${FUZZ_CXX:-clang++-19}
cc=${FUZZ_CC:-clang-19}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx is missing (Debian packages clang-19 and libclang-rt-19-dev)" >&2
  exit 1
fi

echo "== fuzz targets in $build ($cxx)"
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DBRIMWATER_SHELL=OFF -DBRIMWATER_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target fuzz_targets >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
fi

# Seeds: the captured outputs the parser tests use, and the regression cases
# of earlier finds (fuzz/regressions/TARGET/).
seed() {
  local target=$1; shift
  mkdir -p "$build/corpus/$target"
  for f in "$@"; do [ -f "$f" ] && cp -n "$f" "$build/corpus/$target/" || true; done
}
seed fuzz_parse_status tests/data/status/*.bin
seed fuzz_tree tests/data/status/*.bin
seed fuzz_parse_log tests/data/history/log-*.bin
seed fuzz_parse_branches tests/data/history/branches.bin
seed fuzz_parse_stashes tests/data/history/stashes.bin
seed fuzz_parse_tags tests/data/history/tags.bin
seed fuzz_gh_auth_status tests/data/gh/auth-status-*.bin
seed fuzz_pr_json tests/data/gh/pr-list.bin tests/data/gh/pr-view.bin
seed fuzz_pr_diff tests/data/gh/pr-diff.bin
seed fuzz_pr_create tests/data/gh/pr-create*.bin
# The hit reader takes its first byte as where to split the rest.
mkdir -p "$build/corpus/fuzz_grep"
for f in tests/data/grep/*.bin; do
  [ -f "$f" ] && { printf '\x20'; cat "$f"; } >"$build/corpus/fuzz_grep/$(basename "$f")"
done
seed fuzz_commit_files tests/data/commits/commit-*.bin
mkdir -p "$build/corpus/fuzz_compare" "$build/corpus/fuzz_summary" "$build/corpus/fuzz_file_content" \
  "$build/corpus/fuzz_op_state"
# The comparison: a byte for the size of the pieces, then git's output.
{ printf '\006'; cat tests/data/commits/compare-raw.bin; } > "$build/corpus/fuzz_compare/seed-captured"
# Two-part inputs: standard output, NUL, standard error.
for f in tests/data/summary/*.bin; do
  { printf '\000'; cat "$f"; } > "$build/corpus/fuzz_summary/seed-$(basename "$f")"
done
printf 'Updating 1234567..89abcde\nFast-forward\n\000Applying autostash resulted in conflicts.\n' \
  > "$build/corpus/fuzz_summary/seed-autostash"
# The file-content reader: a path line, then the bytes.
printf 'a.txt\nhello\n' > "$build/corpus/fuzz_file_content/seed-text"
printf 'pic.svg\n<s>\000"\303\251\n' > "$build/corpus/fuzz_file_content/seed-svg"
printf 'a.png\n\211PNG\r\n\032\n' > "$build/corpus/fuzz_file_content/seed-png"
printf 'blob.bin\n\000\001\002binary' > "$build/corpus/fuzz_file_content/seed-binary"
# The stopped-operation reader: marker bits, then head-name, step, total.
printf '\001refs/heads/feature/x\0003\000+7' > "$build/corpus/fuzz_op_state/seed-merge-folder"
printf '\002refs/heads/main\0001\0002' > "$build/corpus/fuzz_op_state/seed-apply-folder"
printf '\006refs/heads/main\0001\0001' > "$build/corpus/fuzz_op_state/seed-am"
printf '\070' > "$build/corpus/fuzz_op_state/seed-markers"
mkdir -p "$build/corpus/fuzz_dispatch"
printf '\x00{"repoPath":"/tmp","limit":5,"allBranches":false,"path":"a b","staged":true}' \
  > "$build/corpus/fuzz_dispatch/seed-args"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  [ -d "fuzz/regressions/$t" ] && cp -n fuzz/regressions/"$t"/* "$build/corpus/$t/" 2>/dev/null || true
done

dict_for() {
  case $1 in
    fuzz_parse_status|fuzz_tree) echo fuzz/status.dict ;;
    fuzz_parse_log) echo fuzz/log.dict ;;
    fuzz_grep) echo fuzz/grep.dict ;;
    fuzz_dispatch|fuzz_args) echo fuzz/dispatch.dict ;;
  esac
}

mkdir -p "$build/crashes" "$build/logs"
echo "== running ${#targets[@]} targets for ${seconds} s each, side by side"
pids=()
for t in "${targets[@]}"; do
  dict=$(dict_for "$t")
  # Absolute paths: a target may change its working folder.
  "$top/$build/$t" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 ${dict:+-dict="$top/$dict"} -artifact_prefix="$top/$build/crashes/$t-" \
    "$top/$build/corpus/$t" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -o 'cov: [0-9]*' "$build/logs/$t.log" | tail -n 1 || true)
    echo "fuzz: $t: no crash in $runs runs ($cov, corpus $(ls "$build/corpus/$t" | wc -l) inputs)"
  else
    failed=1
    echo "fuzz: $t: FOUND A FAULT (log: $build/logs/$t.log)"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$build/logs/$t.log" | head -n 8 | sed 's/^/    /' || true
  fi
done
exit $failed
