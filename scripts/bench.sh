#!/usr/bin/env bash
# `make bench`: a Release build in build-release/, then our commands against
# raw git on the medium and large fixtures, the refresh at once (8 cores and
# 2), the bridge round trip and the footprint. Prints the table and writes
# build/bench/results.json. Extra arguments go to bench/bench.py
# (e.g. --fixtures medium --rounds 5 --skip-footprint).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build-release

# The page figures run brimwater-e2e, which embeds dist-e2e: both builds, or
# the benchmark would measure whatever page was built last.
if [ -f package.json ] && grep -q '"build"' package.json; then
  echo "== page build"
  npm run --silent build >/dev/null
  npx vite build --mode e2e --outDir dist-e2e --logLevel warn
fi

echo "== Release build in $build"
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
available=$(cmake --build "$build" --target help)
for t in brimwater-dispatch brimwater-bench brimwater brimwater-e2e bench-minimal-window bench-paint-probe; do
  grep -q "\.\.\. $t\$" <<<"$available" && targets+=(--target "$t")
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >/dev/null

python3 bench/bench.py --build "$build" --out build/bench/results.json "$@"

# The page's own figures, in the real program under Xvfb.
if ls bench/page/*.py >/dev/null 2>&1; then
  echo "== page figures (real program under Xvfb)"
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- python3 bench/page_bench.py "$build"
fi
