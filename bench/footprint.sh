#!/usr/bin/env bash
# Runs inside one X display and one session bus (as on a desktop, where the
# accessibility bus is already up): one warm-up launch of each program, then
# LAUNCHES alternating launches, each measured by bench-paint-probe.
# Prints one line a launch: "ours {json}" or "minimal {json}"; with REPO, also
# "ours-repo {json}": the program with that repository open (its graph,
# changes list and sidebar), measured once idle.
#   footprint.sh BUILD [LAUNCHES] [REPO]
set -uo pipefail
build=${1:?build folder}
launches=${2:-3}
repo=${3:-}
probe=$build/bench-paint-probe
measure() {
  local key=$1 title=$2 exe=$3 open=${4:-} settle=6000
  local home
  home=$(mktemp -d)
  if [ -n "$open" ]; then
    mkdir -p "$home/config/dev.brimwater.Brimwater"
    printf '{"repos":[{"id":"f00df00df00df00d","path":"%s","display_name":"bench","last_opened_at":1}],"settings":{"show_gravatar":false}}' \
      "$open" >"$home/config/dev.brimwater.Brimwater/brimwater.json"
    settle=15000
  fi
  # A fresh configuration each time: the program starts as on a new machine.
  local line
  line=$(XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
         "$probe" "$title" "$settle" -- "$exe" 2>/dev/null | tail -n 1)
  rm -rf "$home"
  echo "$key $line"
}
measure warmup-minimal "Bench Minimal Window" "$build/bench-minimal-window" >/dev/null
measure warmup-ours "Brimwater" "$build/brimwater" >/dev/null
for ((i = 0; i < launches; i++)); do
  measure minimal "Bench Minimal Window" "$build/bench-minimal-window"
  measure ours "Brimwater" "$build/brimwater"
  [ -n "$repo" ] && measure ours-repo "Brimwater" "$build/brimwater" "$repo"
done
