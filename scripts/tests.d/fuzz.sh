#!/usr/bin/env bash
# Builds every fuzz target and runs each for a few seconds on its seed
# corpus, so the fuzzing build cannot rot unseen. `make fuzz` runs them long.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cxx=${FUZZ_CXX:-clang++-19}
if ! command -v "$cxx" >/dev/null || ! "$cxx" -fsanitize=fuzzer -x c++ -o /dev/null - <<<'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' 2>/dev/null; then
  echo "fuzz: skipped: $cxx with libFuzzer is not installed (Debian packages clang-19 and libclang-rt-19-dev)"
  exit 0
fi
exec scripts/fuzz.sh "${FUZZ_SMOKE_SECONDS:-5}"
