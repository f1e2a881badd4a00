#!/usr/bin/env bash
# The end-to-end scenarios: the real program under Xvfb.
#   scripts/tests.d/e2e.sh BUILD_DIR [NAME_FILTER]
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -x "$build/brimwater-e2e" ]; then
  echo "e2e: $build/brimwater-e2e is not built; skipped"
  exit 0
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  dbus-run-session -- python3 "$top/tests/e2e/run.py" "$build" "${2:-}"
