#!/usr/bin/env bash
# Checks that the C++ sources of the server and of the desktop host follow .clang-format. Exits 1 and
# names the files that do not; `scripts/lib/check-format.sh --fix` rewrites them in place.
set -euo pipefail
MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$MURMELO_ROOT"
command -v clang-format >/dev/null || { echo "format: clang-format is missing (apt-get install clang-format)" >&2; exit 1; }
# A part that lists no sources has moved or vanished; say so rather than check less than before.
files=()
for part in server client/host; do
  mapfile -t found < <(git ls-files -- "$part/*.cpp" "$part/*.h")
  if [[ ${#found[@]} -eq 0 ]]; then echo "format: no $part sources found" >&2; exit 1; fi
  files+=("${found[@]}")
done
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
