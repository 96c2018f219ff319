#!/usr/bin/env bash
# The idle main menu's CPU use with the push stream open: the reference service runs (over
# HTTPS with the local CA) as the push channel, and idle_cpu_bench holds its recipient's stream
# while the app idles at its lowest frame rate.
#   bench/idle_cpu/with_push.sh BUILD_DIR [SECONDS] [--window]   (a release build with benches)
set -euo pipefail
root=$(readlink -f "$(dirname "$(readlink -f "$0")")/../..")
build=$(readlink -f "${1:?usage: with_push.sh BUILD_DIR [SECONDS] [--window]}")
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
bench="$build/bench/idle_cpu/idle_cpu_bench"
service="$build/service/annebaba-service"
for f in "$bench" "$service"; do
  [ -x "$f" ] || { echo "with_push.sh: $f is missing; build first" >&2; exit 1; }
done
# shellcheck source=../../scripts/lib/service.sh
. "$root/scripts/lib/service.sh"
certs=$("$root/scripts/make-certs.sh" "$root/run/certs")
state=$(mktemp -d "${TMPDIR:-/tmp}/annebaba-push-idle.XXXXXX")
cleanup() {
  stop_service
  rm -rf "$state"
}
trap cleanup EXIT
start_service "$service" "$state" "$certs"
origin=${service_url%/api/}
status=0
# No session bus: a push would find no notification service, and none is sent meanwhile.
env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent LC_NUMERIC=C \
  "$bench" --seconds "$seconds" --push "$origin/push/" --ca "$certs/ca.pem" "$@" || status=$?
exit "$status"
