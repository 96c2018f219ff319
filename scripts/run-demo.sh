#!/usr/bin/env bash
# Starts the reference service over HTTPS with demo data, then the app against it.
#   scripts/run-demo.sh BUILD_DIR [app arguments]
# The service listens on 127.0.0.1, on ANNEBABA_DEMO_PORT or a free port, with its database and
# media in run/. With a display the app opens a window; without one it runs headless and writes a
# screenshot into run/. The service stops when the app exits (or on Ctrl-C). Without an app
# build the service keeps running until Ctrl-C.
set -euo pipefail
root=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
build=$(readlink -f "${1:?usage: run-demo.sh BUILD_DIR [app arguments]}")
shift
service="$build/service/annebaba-service"
app="$build/app/annebaba"
run="$root/run"
mkdir -p "$run"

if [ ! -x "$service" ]; then
  echo "run-demo: $service is missing; build first" >&2
  exit 1
fi

certs=$("$root/scripts/make-certs.sh" "$run/certs")

# shellcheck source=lib/service.sh
. "$root/scripts/lib/service.sh"
log="$run/service.log"
trap stop_service EXIT
trap 'exit 130' INT TERM
if ! start_service "$service" "$run" "$certs" "${ANNEBABA_DEMO_PORT:-0}"; then
  echo "run-demo: the reference service did not start" >&2
  exit 1
fi
url=$service_url

appdata=${ANNEBABA_DATA_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/annebaba}
echo "annebaba: service at $url with its data in $run, app data in $appdata (demo sign-in: demo@annebaba.test or 05550001122, password Demo1234)"

if [ ! -x "$app" ]; then
  echo "run-demo: no app at $app; the service runs until Ctrl-C (log: $log)"
  wait "$service_pid"
  exit $?
fi

export ANNEBABA_HOST_URL="$url" ANNEBABA_CA_FILE="$certs/ca.pem"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$app" "$@"
else
  shot="$run/screenshot.png"
  "$app" --headless --frames "${ANNEBABA_DEMO_FRAMES:-600}" --screenshot "$shot" "$@"
  echo "headless run: screenshot in $shot"
fi
