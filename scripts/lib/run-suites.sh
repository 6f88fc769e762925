#!/usr/bin/env bash
# Runs every test suite and prints one line per suite (passed, failed, skipped, todo, time) and a closing
# line: "N passed, N failed". Each suite writes its full log under .test-output/; failures are echoed.
# A suite that finds no tests or does not report its counts is a failure, never a silence.
set -uo pipefail
MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$MURMELO_ROOT"
OUT="$MURMELO_ROOT/.test-output"
rm -rf "$OUT" && mkdir -p "$OUT"

total_pass=0
total_fail=0
total_skip=0
failed_suites=()

record() { # name pass fail skipped todo seconds
  total_pass=$((total_pass + $2))
  total_fail=$((total_fail + $3))
  total_skip=$((total_skip + $4))
  printf '  %-28s %4d passed, %d failed, %d skipped, %d todo  (%ds)\n' "$1" "$2" "$3" "$4" "$5" "$6"
  if [[ "$3" -ne 0 ]]; then failed_suites+=("$1"); fi
}

did_not_run() { # name seconds reason
  printf '  %-28s did not run: %s\n' "$1" "$3"
  record "$1" 0 1 0 0 "$2"
}

run_ctest() {
  local log="$OUT/ctest.log" started=$SECONDS
  if [[ ! -f build/CTestTestfile.cmake ]]; then did_not_run "C++ (ctest)" 0 "build/ has no tests"; return; fi
  (cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600) >"$log" 2>&1
  local rc=$?
  local line pass fail totaln skipped
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [[ -z "$line" ]]; then
    did_not_run "C++ (ctest)" $((SECONDS - started)) "no test count in ctest's output"; tail -40 "$log"; return
  fi
  fail=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  totaln=$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")
  skipped=$(grep -cE '\*\*\*Skipped|\(Disabled\)|Not Run' "$log")
  pass=$((totaln - fail - skipped))
  if [[ $rc -ne 0 && $fail -eq 0 ]]; then fail=1; fi
  record "C++ (ctest)" "$pass" "$fail" "$skipped" 0 $((SECONDS - started))
  if [[ $fail -ne 0 ]]; then grep -E 'Failed|\*\*\*' "$log" | head -40; fi
}

# tap_count LOG NAME: the last "# NAME N" line of a TAP log, 0 when absent
tap_count() { grep -E "^# $2 [0-9]+" "$1" | tail -1 | awk '{print $3}'; }

# run_node NAME DIR [runner prefix...]: every *.test.mjs below DIR with node's test runner
run_node() {
  local name="$1" dir="$2"; shift 2
  local started=$SECONDS files
  mapfile -t files < <(find "$dir" -name '*.test.mjs' -not -path '*/node_modules/*' 2>/dev/null | sort)
  if [[ ${#files[@]} -eq 0 ]]; then did_not_run "$name" 0 "no *.test.mjs under $dir"; return; fi
  local log="$OUT/${name// /_}.log"
  # A test that hangs (a page blocked by a dialog nobody answers) fails after the time limit instead of
  # holding the whole run.
  "$@" node --test --test-reporter=tap --test-concurrency="${MURMELO_TEST_CONCURRENCY:-2}" \
    --test-timeout="${MURMELO_TEST_TIMEOUT_MS:-600000}" "${files[@]}" >"$log" 2>&1
  local rc=$?
  local pass fail skipped todo
  pass=$(tap_count "$log" pass)
  fail=$(tap_count "$log" fail)
  # Every skipped test or suite, whatever its depth: the runner's own count leaves out skipped suites.
  skipped=$(grep -cE '^\s*ok [0-9]+ - .*# SKIP' "$log")
  todo=$(tap_count "$log" todo)
  if [[ -z "$pass" || -z "$fail" ]]; then
    did_not_run "$name" $((SECONDS - started)) "the runner reported no counts"; tail -30 "$log"; return
  fi
  if [[ $rc -ne 0 && $fail -eq 0 ]]; then fail=1; fi
  record "$name" "$pass" "$fail" "${skipped:-0}" "${todo:-0}" $((SECONDS - started))
  if [[ $fail -ne 0 ]]; then
    grep -nE '^\s*not ok|error:|Error|expected|actual' "$log" | head -60
  fi
}

# run_script NAME COMMAND...: a script that exits 0 on success counts as one test
run_script() {
  local name="$1"; shift
  local log="$OUT/${name// /_}.log" started=$SECONDS
  if "$@" >"$log" 2>&1; then
    record "$name" 1 0 0 0 $((SECONDS - started))
  else
    record "$name" 0 1 0 0 $((SECONDS - started)); tail -30 "$log"
  fi
}

echo "Running tests (logs in .test-output/)"
# Lint errors fail the run like a failing test; the folders are the ones eslint.config.js describes.
run_script "lint" node_modules/.bin/eslint --max-warnings 0 client/frontend tests bench client/host/tests server/tests
# Style sheets the host's engine (Chromium 102) cannot apply; stylelint.config.mjs holds the target.
run_script "style lint" node_modules/.bin/stylelint --max-warnings 0 'client/frontend/**/*.css'
run_ctest
run_node "page unit" client/frontend/tests
run_node "server integration" server/tests
run_node "host end to end" client/host/tests
run_node "page end to end" tests/e2e
# The same scenarios in the desktop host's own engine, one host process per simulated user; one file at a
# time, since the hosts' native dialogs are answered through the X server and want a machine that keeps up.
MURMELO_TEST_CONCURRENCY="${MURMELO_HOST_TEST_CONCURRENCY:-1}" run_node "page end to end (host)" tests/e2e env MURMELO_PAGE_ENGINE=host
# The Debian packages: built from build/, checked, and the server package installed and started.
run_node "packages" tests/packages
run_script "C++ format" scripts/lib/check-format.sh
if [[ -x scripts/lib/fuzz.sh ]]; then run_script "server fuzz" scripts/lib/fuzz.sh; else did_not_run "server fuzz" 0 "scripts/lib/fuzz.sh missing"; fi

if [[ ${#failed_suites[@]} -ne 0 ]]; then echo "Failing suites: ${failed_suites[*]}"; fi
if [[ $total_skip -ne 0 ]]; then echo "${total_skip} skipped (see the suite lines above)"; fi
echo "${total_pass} passed, ${total_fail} failed"
[[ $total_fail -eq 0 && $total_pass -gt 0 ]]
