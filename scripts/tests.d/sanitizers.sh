#!/usr/bin/env bash
# The core's tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# in their own build folder (build-asan/, without the GTK shell). Any report
# of either sanitizer fails the test that caused it.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
build=build-asan

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DBRIMWATER_SANITIZE=ON -DBRIMWATER_SHELL=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
