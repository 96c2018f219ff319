#!/usr/bin/env bash
# The fault soak: the sanitizer build of the app loops a tour against the reference service
# while random faults are armed, then checks for stuck busy states, damaged data and sanitizer
# reports. One summary line; exit status 1 when something that must not happen did.
#   scripts/soak.sh [MINUTES] [--seed N] [--keep]        (default 30 minutes)
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/asan_app.sh
. "$root/scripts/lib/asan_app.sh"
build_asan_app "$root"
exec python3 "$root/scripts/soak.py" "$@"
