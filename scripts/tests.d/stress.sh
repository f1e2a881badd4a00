#!/usr/bin/env bash
# 500 commands in flight at once through brimwater-dispatch (see
# tests/stress/stress.py), with the tool of the build folder and, when the
# sanitizer run has built one, with its AddressSanitizer build too.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
build=${1:-build}
if [ ! -x "$build/brimwater-dispatch" ]; then
  echo "stress: $build/brimwater-dispatch is not built"
  exit 1
fi
fixture=$(scripts/fixtures/fixture.sh small)
python3 tests/stress/stress.py "$build/brimwater-dispatch" "$fixture"
if [ -x build-asan/brimwater-dispatch ]; then
  echo "stress: again with the AddressSanitizer build"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    python3 tests/stress/stress.py build-asan/brimwater-dispatch "$fixture"
fi
