#!/usr/bin/env bash
# Runs one tour (an automation script of the app) against the reference service with demo data.
#   scripts/run-tour.sh TOUR [BUILD_DIR [APP_ARGS...]]
# BUILD_DIR defaults to what ./run.sh builds (build/release, or build/dev after ./run.sh --dev);
# APP_ARGS go to the app (e.g. --gallery).
# The service starts on a free loopback port over HTTPS with the local CA (scripts/make-certs.sh),
# with a fresh database; the app runs headless with a private data directory from the repository
# root, so "screenshot docs/screenshots/NAME.png" in a tour writes there. Its camera is the
# demo's file camera folder (a desk, then the connection QR code) and its device id the demo
# phone's, which has a same-device code; ANNEBABA_CAMERA and ANNEBABA_DEVICE_ID override both.
# The service stops and the private folder is removed afterwards; the exit status is the tour's.
set -euo pipefail
root=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
tour=$(readlink -f "${1:?usage: run-tour.sh TOUR [BUILD_DIR]}")
default=$root/build/release
[ -x "$default/app/annebaba" ] || default=$root/build/dev
build=$(readlink -f "${2:-$default}")
shift $(($# < 2 ? $# : 2))
service="$build/service/annebaba-service"
app="$build/app/annebaba"
for f in "$tour" "$service" "$app"; do
  if [ ! -e "$f" ]; then
    echo "run-tour: $f is missing (build first: ./run.sh)" >&2
    exit 1
  fi
done

# shellcheck source=lib/service.sh
. "$root/scripts/lib/service.sh"
certs=$("$root/scripts/make-certs.sh" "$root/run/certs")
state=$(mktemp -d "${TMPDIR:-/tmp}/annebaba-tour.XXXXXX")
cleanup() {
  stop_service
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! start_service "$service" "$state" "$certs"; then
  echo "run-tour: the reference service did not start" >&2
  exit 1
fi

mkdir -p "$state/data" "$root/docs/screenshots"
cd "$root"
status=0
# A tour checks screens, not leaks (the test suite does): a sanitizer build must not turn a
# passed tour into a failure at exit. No session bus: the app keeps its credentials in the private data directory, never in the
# keyring of the person running the tour.
env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  ANNEBABA_HOST_URL="$service_url" ANNEBABA_CA_FILE="$certs/ca.pem" \
  ANNEBABA_DATA_DIR="$state/data" \
  ANNEBABA_CAMERA="${ANNEBABA_CAMERA:-$state/media/camera}" \
  ANNEBABA_DEVICE_ID="${ANNEBABA_DEVICE_ID:-annebaba-demo-device}" \
  ASAN_OPTIONS="detect_leaks=0" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LC_NUMERIC=C \
  "$app" --headless --script "$tour" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-tour: $tour failed with status $status; the service's last log lines:" >&2
  tail -n 10 "$state/service.log" >&2 || true
fi
exit "$status"
