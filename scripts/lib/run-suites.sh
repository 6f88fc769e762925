#!/usr/bin/env bash
# Runs every test suite and prints one closing line: "N passed, N failed".
# Each suite writes its full log under .test-output/; failures are echoed.
set -uo pipefail
MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$MURMELO_ROOT"
OUT="$MURMELO_ROOT/.test-output"
rm -rf "$OUT" && mkdir -p "$OUT"

total_pass=0
total_fail=0
failed_suites=()

record() { # name pass fail
  total_pass=$((total_pass + $2))
  total_fail=$((total_fail + $3))
  printf '  %-28s %4d passed, %d failed\n' "$1" "$2" "$3"
  if [[ "$3" -ne 0 ]]; then failed_suites+=("$1"); fi
}

run_ctest() {
  local log="$OUT/ctest.log"
  if [[ ! -f build/CTestTestfile.cmake ]]; then return; fi
  (cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600) >"$log" 2>&1
  local rc=$?
  local line pass fail totaln
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [[ -z "$line" ]]; then
    if grep -q 'No tests were found' "$log"; then return; fi
    record "C++ (ctest)" 0 1; tail -40 "$log"; return
  fi
  fail=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  totaln=$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")
  pass=$((totaln - fail))
  if [[ $rc -ne 0 && $fail -eq 0 ]]; then fail=1; fi
  record "C++ (ctest)" "$pass" "$fail"
  if [[ $fail -ne 0 ]]; then grep -E 'Failed|\*\*\*' "$log" | head -40; fi
}

# run_node NAME DIR [runner prefix...]: every *.test.mjs below DIR with node's test runner
run_node() {
  local name="$1" dir="$2"; shift 2
  local files
  mapfile -t files < <(find "$dir" -name '*.test.mjs' -not -path '*/node_modules/*' 2>/dev/null | sort)
  if [[ ${#files[@]} -eq 0 ]]; then return; fi
  local log="$OUT/${name// /_}.log"
  "$@" node --test --test-reporter=tap --test-concurrency="${MURMELO_TEST_CONCURRENCY:-2}" "${files[@]}" >"$log" 2>&1
  local rc=$?
  local pass fail
  pass=$(grep -E '^# pass [0-9]+' "$log" | tail -1 | awk '{print $3}')
  fail=$(grep -E '^# fail [0-9]+' "$log" | tail -1 | awk '{print $3}')
  pass=${pass:-0}; fail=${fail:-0}
  if [[ $rc -ne 0 && $fail -eq 0 ]]; then fail=1; fi
  record "$name" "$pass" "$fail"
  if [[ $fail -ne 0 ]]; then
    grep -nE '^\s*not ok|error:|Error|expected|actual' "$log" | head -60
  fi
}

# run_script NAME COMMAND...: a script that exits 0 on success counts as one test
run_script() {
  local name="$1"; shift
  local log="$OUT/${name// /_}.log"
  if "$@" >"$log" 2>&1; then record "$name" 1 0; else record "$name" 0 1; tail -30 "$log"; fi
}

echo "Running tests (logs in .test-output/)"
# Lint errors fail the run like a failing test; the folders are the ones eslint.config.js describes.
run_script "lint" node_modules/.bin/eslint --max-warnings 0 client/frontend tests bench client/host/tests server/tests
run_ctest
run_node "page unit" client/frontend/tests
run_node "server integration" server/tests
run_node "host end to end" client/host/tests
run_node "page end to end" tests/e2e
if [[ -x scripts/lib/fuzz.sh ]]; then run_script "server fuzz" scripts/lib/fuzz.sh; fi

if [[ ${#failed_suites[@]} -ne 0 ]]; then echo "Failing suites: ${failed_suites[*]}"; fi
echo "${total_pass} passed, ${total_fail} failed"
[[ $total_fail -eq 0 && $total_pass -gt 0 ]]
