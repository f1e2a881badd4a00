#!/usr/bin/env bash
# The bridge benchmark in the real program under Xvfb.   bench/bridge.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
exec xvfb-run -a dbus-run-session -- python3 "$here/bridge_bench.py" "$build" 2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)
