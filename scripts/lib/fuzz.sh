#!/usr/bin/env bash
# Builds the server's fuzz target with clang (libFuzzer + AddressSanitizer) in build/fuzz and runs it for
# about a minute over the committed seed corpus (the last quarter with large inputs). Exits 0 when no crash
# was found; on a crash the input that caused it is kept under .test-output/fuzz-artifacts/ and its path is
# printed.
# Environment: MURMELO_FUZZ_SECONDS (default 60), MURMELO_FUZZ_BUILD_DIR (default build/fuzz).
set -euo pipefail
MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${MURMELO_FUZZ_BUILD_DIR:-$MURMELO_ROOT/build/fuzz}"
SECONDS_TO_RUN="${MURMELO_FUZZ_SECONDS:-60}"
ARTIFACTS="$MURMELO_ROOT/.test-output/fuzz-artifacts"

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (apt-get install clang)" >&2; exit 1; }
done

cmake -S "$MURMELO_ROOT" -B "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMELO_BUILD_HOST=OFF -DMURMELO_BUILD_TESTS=OFF \
  -DMURMELO_SERVER_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" --target murmelo-server-fuzz -j"${MURMELO_FUZZ_JOBS:-2}"

# New inputs go to a scratch corpus so the committed seeds stay as they are; crashing inputs go straight
# to a directory that outlives this script.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/corpus" "$ARTIFACTS"
touch "$WORK/started"
cd "$WORK"
status=0
# Three quarters on small inputs, where most mutations pay off; the rest with no length ramp and room for
# the long SDPs and large bodies of the seeds (libFuzzer otherwise grows inputs slowly from short ones).
SMALL_SECONDS=$(( SECONDS_TO_RUN * 3 / 4 > 0 ? SECONDS_TO_RUN * 3 / 4 : 1 ))
LARGE_SECONDS=$(( SECONDS_TO_RUN - SMALL_SECONDS > 0 ? SECONDS_TO_RUN - SMALL_SECONDS : 1 ))
"$BUILD_DIR/server/murmelo-server-fuzz" "$WORK/corpus" "$MURMELO_ROOT/server/fuzz/corpus" \
  -max_total_time="$SMALL_SECONDS" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$ARTIFACTS/" -print_final_stats=1 >"$WORK/fuzz.log" 2>&1 || status=$?
if [[ $status -eq 0 ]]; then
  "$BUILD_DIR/server/murmelo-server-fuzz" "$WORK/corpus" "$MURMELO_ROOT/server/fuzz/corpus" \
    -max_total_time="$LARGE_SECONDS" -max_len=262144 -len_control=0 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$ARTIFACTS/" -print_final_stats=1 >>"$WORK/fuzz.log" 2>&1 || status=$?
fi
tail -25 "$WORK/fuzz.log"
if [[ $status -ne 0 ]]; then
  cp "$WORK/fuzz.log" "$ARTIFACTS/fuzz.log"
  echo "fuzz: crash found (exit $status); inputs kept:" >&2
  find "$ARTIFACTS" -type f ! -name fuzz.log -newer "$WORK/started" -printf '  %p\n' >&2
  echo "fuzz: replay one with $BUILD_DIR/server/murmelo-server-fuzz <file>" >&2
fi
exit "$status"
