#!/usr/bin/env bash
# The monkey: random taps, drags, swipes, keys and texts over every screen of the sanitizer
# build of the app against the reference service; stops at the first crash, hang or sanitizer
# report and prints the seed and the last events.
#   scripts/monkey.sh [EVENTS] [SEED] [--keep]         (default 10000 events, a random seed)
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
# shellcheck source=lib/asan_app.sh
. "$root/scripts/lib/asan_app.sh"
build_asan_app "$root"
exec python3 "$root/scripts/monkey.py" "$@"
