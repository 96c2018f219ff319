#!/usr/bin/env bash
# Installs what is missing, builds the asan preset and runs every test.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
./scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
exec ./scripts/run-tests.sh build/asan "$@"
