#!/usr/bin/env bash
# Runs CTest in BUILD_DIR inside a private D-Bus session with an unlocked GNOME keyring, so the
# secure-store tests meet a real Secret Service. Extra arguments go to ctest.
set -euo pipefail
build=${1:?usage: run-tests.sh BUILD_DIR [ctest args]}
shift
build=$(readlink -f "$build")
root=$(dirname "$(readlink -f "$0")")/..
tmp=$(mktemp -d /tmp/annebaba-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_DATA_HOME="$tmp/home/.local/share"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$(readlink -f "$root/scripts/lsan.supp"):print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LC_NUMERIC=C
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
jobs=$(nproc)
exec dbus-run-session -- sh -c '
  printf testpass | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null 2>&1 || true
  exec ctest --test-dir "$0" --output-on-failure --timeout 300 -j "$1" "$@"
' "$build" "$jobs" "$@"
