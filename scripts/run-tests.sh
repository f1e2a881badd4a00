#!/usr/bin/env bash
# Runs every test suite; exits non-zero when any of them fails.
set -uo pipefail
build=${1:-build}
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
  echo "== $(basename "$extra" .sh)"
  bash "$extra" "$build" || status=1
done

exit $status
