#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference service with demo data and the app
# against it. Without a display the app runs headless and says where its screenshots went.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
./scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
exec ./scripts/run-demo.sh build/dev "$@"
