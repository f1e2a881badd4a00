#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (clang 16 with libc++, which
# has std::expected) and runs each for a while.
#   tools/fuzz/run.sh [SECONDS_PER_TARGET]   (default 60; corpus in build-fuzz/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
out=$top/build-fuzz
mkdir -p "$out"
cxx=${FUZZ_CXX:-clang++-16}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx is missing (Debian: clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev)" >&2
  exit 1
fi
flags=(-std=c++2b -stdlib=libc++ -O1 -g -fsanitize=fuzzer,address,undefined -I"$top" -DFMT_HEADER_ONLY)
build() {
  local name=$1; shift
  # libFuzzer itself is built on libstdc++.
  "$cxx" "${flags[@]}" "$top/tools/fuzz/$name.cpp" "$@" "$(g++ -print-file-name=libstdc++.so)" -o "$out/$name"
}
build fuzz_args "$top/core/args.cpp" "$top/core/git/error.cpp"
build fuzz_page_lookup "$top/core/page_files.cpp" -lbrotlidec
for target in fuzz_args fuzz_page_lookup; do
  mkdir -p "$out/corpus-$target"
  echo "fuzz: $target for ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -max_len=4096 "$out/corpus-$target" 2>&1 | tail -3
done
