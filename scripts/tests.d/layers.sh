#!/usr/bin/env bash
# The layer rule as a folder rule: nothing in core/git/, core/commands/ or
# core/shell/rules/ includes a GTK, GLib, WebKit or libsoup header, so all of
# it builds and is tested without a display. Only core/shell/ may. And the
# architecture page (docs/architecture.md) names only what exists.
#   scripts/tests.d/layers.sh [BUILD_DIR]   (the build folder is not used)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
toolkit='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](gtk|gdk|gsk|glib|gio|gobject|webkit|jsc|libsoup|pango|cairo)[^>"]*[>"]'
if found=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$toolkit" core/git core/commands core/shell/rules); then
  echo "layers: these GTK-free folders include toolkit headers:"
  echo "$found"
  exit 1
fi
# A GTK-free file may not reach core/shell/ through one of its headers either.
if found=$(grep -rnE --include='*.cpp' --include='*.hpp' '#[[:space:]]*include[[:space:]]*"core/shell/[a-z_]+\.hpp"' \
  core/git core/commands core/shell/rules); then
  echo "layers: these GTK-free files include a header of core/shell/:"
  echo "$found"
  exit 1
fi
# Nor may core/git/ reach the layers above it.
if found=$(grep -rnE --include='*.cpp' --include='*.hpp' '#[[:space:]]*include[[:space:]]*"core/(commands|shell)/' core/git); then
  echo "layers: core/git/ includes a header of a layer above it:"
  echo "$found"
  exit 1
fi
# The ground floor under the path checks (core/git/fs.*) stands on nothing
# of core/git/ but the error value; the lock stands on the floor alone, and
# neither the lock nor the runner reaches up to the path checks.
if found=$(grep -nE '#[[:space:]]*include[[:space:]]*"core/git/' core/git/fs.cpp core/git/fs.hpp |
  grep -vE '"core/git/(fs|error|json_writer|unique_fd)\.hpp"'); then
  echo "layers: the ground floor core/git/fs.* includes a core/git/ header above it:"
  echo "$found"
  exit 1
fi
if found=$(grep -nE '#[[:space:]]*include[[:space:]]*"core/git/' core/git/repo_lock.cpp core/git/repo_lock.hpp |
  grep -vE '"core/git/(repo_lock|fs|error|json_writer|unique_fd)\.hpp"'); then
  echo "layers: the repository lock includes a core/git/ header above the ground floor:"
  echo "$found"
  exit 1
fi
if found=$(grep -nE '#[[:space:]]*include[[:space:]]*"core/git/paths\.hpp"' core/git/runner.* core/git/process.*); then
  echo "layers: the runner includes the path checks that stand on it:"
  echo "$found"
  exit 1
fi
# core/shell/rules/ builds on core/commands/, never the other way round.
if found=$(grep -rnE --include='*.cpp' --include='*.hpp' '#[[:space:]]*include[[:space:]]*"core/shell/' core/commands); then
  echo "layers: core/commands/ includes a header of core/shell/:"
  echo "$found"
  exit 1
fi
# The architecture page names rooms and files: each must still be there.
missing=""
for named in $(grep -oE '`[A-Za-z0-9_./-]+/[A-Za-z0-9_./-]*`' docs/architecture.md | tr -d '`' | sort -u); do
  [ -e "$named" ] || missing="$missing $named"
done
if [ -n "$missing" ]; then
  echo "layers: docs/architecture.md names what is not in the tree:$missing"
  exit 1
fi
echo "layers: core/git, core/commands and core/shell/rules include no GTK, GLib or WebKit header; the ground floor, the lock and the runner include nothing above them; every path the architecture page names exists"
