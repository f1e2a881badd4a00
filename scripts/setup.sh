#!/usr/bin/env bash
# Installs what the build and the tests need: the Debian packages listed in
# debian-packages.txt and the npm packages of the committed lock file.
# Quick when everything is already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)

missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$here/debian-packages.txt"

# Node may come from Debian (nodejs + npm) or from a vendor build that bundles
# npm and conflicts with Debian's npm: ask for them only when missing.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f "$top/package-lock.json" ]; then
  stamp="$top/node_modules/.brimwater-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$top/package-lock.json" "$stamp"; then
    echo "setup: installing npm packages"
    (cd "$top" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$top/package-lock.json" "$stamp"
  fi
fi
