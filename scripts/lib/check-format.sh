#!/usr/bin/env bash
# Checks that the server's C++ sources follow .clang-format. Exits 1 and names the files that do not;
# `scripts/lib/check-format.sh --fix` rewrites them in place.
set -euo pipefail
MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$MURMELO_ROOT"
command -v clang-format >/dev/null || { echo "format: clang-format is missing (apt-get install clang-format)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- 'server/*.cpp' 'server/*.h')
if [[ ${#files[@]} -eq 0 ]]; then echo "format: no server sources found" >&2; exit 1; fi
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One run over every file; each complaint starts with the file's name.
mapfile -t bad < <(clang-format --dry-run --Werror "${files[@]}" 2>&1 | grep -oE '^[^: ]+\.(cpp|h):' | tr -d ':' | sort -u)
if [[ ${#bad[@]} -ne 0 ]]; then
  printf 'format: not formatted: %s\n' "${bad[@]}" >&2
  echo "format: run scripts/lib/check-format.sh --fix" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
