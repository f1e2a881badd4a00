#!/usr/bin/env bash
# Runs every test suite; exits non-zero when any of them fails.
#   scripts/run-tests.sh [BUILD_DIR] [--quick]
# --quick leaves out the two slow stages, end to end and the sanitizer build,
# for a short loop while working; the whole run is what CI calls.
set -uo pipefail
build=${1:-build}
quick=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
status=0

echo "== core tests (ctest)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1

if [ -f package.json ] && grep -q '"test"' package.json; then
  echo "== page type check (svelte-check)"
  npx svelte-check --tsconfig ./tsconfig.json --fail-on-warnings --output human || status=1
  echo "== page tests (vitest)"
  npm test --silent || status=1
fi

for extra in scripts/tests.d/*.sh; do
  [ -e "$extra" ] || continue
  name=$(basename "$extra" .sh)
  if [ "$quick" = --quick ] && { [ "$name" = e2e ] || [ "$name" = sanitizers ]; }; then
    echo "== $name (left out by --quick)"
    continue
  fi
  echo "== $name"
  bash "$extra" "$build" || status=1
done

exit $status
