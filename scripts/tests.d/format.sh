#!/usr/bin/env bash
# The format check: every tracked C++ file as clang-format (.clang-format)
# writes it, and the page's sources as Prettier (.prettierrc) writes them.
# Fix a failure with `clang-format -i FILE` or `npm run format`.
#   scripts/tests.d/format.sh [BUILD_DIR]   (the build folder is not used)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
status=0

# C++: core/, tests/, tools/, fuzz/ and the benchmarks' C++.
if command -v clang-format >/dev/null; then
  mapfile -t cpp < <(git ls-files 'core/*.cpp' 'core/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'tools/*.cpp' \
    'fuzz/*.cpp' 'fuzz/*.hpp' 'bench/*.cpp')
  if [ "${#cpp[@]}" -gt 0 ]; then
    if printf '%s\0' "${cpp[@]}" | xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run --Werror; then
      echo "format: ${#cpp[@]} C++ files as clang-format writes them"
    else
      echo "format: the C++ files above differ from clang-format's layout (clang-format -i FILE)"
      status=1
    fi
  fi
else
  echo "format: clang-format is not installed (Debian package clang-format); C++ not checked"
  status=1
fi

# The page: the same files `npm run format` writes.
if [ -x node_modules/.bin/prettier ]; then
  if node_modules/.bin/prettier --check --log-level warn "src/**/*.{ts,svelte}"; then
    echo "format: the page's sources as Prettier writes them"
  else
    echo "format: the page files above differ from Prettier's layout (npm run format)"
    status=1
  fi
else
  echo "format: Prettier is not installed (npm ci); the page is not checked"
  status=1
fi

exit $status
