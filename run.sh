#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference service with demo data and the app
# against it. Without a display the app runs headless and says where its screenshot went.
#   ./run.sh          the release build: quiet, no diagnostic log
#   ./run.sh --dev    the development build with the diagnostic log on
# Further arguments go to the app.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
preset=release
if [ "${1:-}" = "--dev" ]; then
  preset=dev
  shift
fi
./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
exec ./scripts/run-demo.sh "build/$preset" "$@"
