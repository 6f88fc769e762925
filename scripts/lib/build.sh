#!/usr/bin/env bash
# Configures and builds everything into build/. Extra arguments go to cmake's
# configure step (for example -DMURMELO_SERVER_KEY_FILE=...).
set -euo pipefail
MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$MURMELO_ROOT"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
