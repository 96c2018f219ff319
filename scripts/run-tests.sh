#!/usr/bin/env bash
# Runs CTest in BUILD_DIR inside a private D-Bus session with an unlocked GNOME keyring, so the
# secure-store tests meet a real Secret Service. Extra arguments go to ctest.
#
# A run leaves nothing behind: the tests' home, runtime and temporary folders live in one folder
# that is removed at the end, and the keyring daemons started for the run (they daemonize and
# outlive their D-Bus session) are stopped. The script waits for the session instead of exec'ing
# it, so its cleanup runs.
set -euo pipefail
build=${1:?usage: run-tests.sh BUILD_DIR [ctest args]}
shift
build=$(readlink -f "$build")
root=$(dirname "$(readlink -f "$0")")/..
tmp=$(mktemp -d "${TMPDIR:-/tmp}/annebaba-test.XXXXXX")

# The processes of this run that are still there: their environment names the run's folder.
# Read with builtins only, so the scan starts no process of its own that it would then match.
stop_our_daemons() {
  local env pid entries entry
  for env in /proc/[0-9]*/environ; do
    pid=${env#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$$" ] || continue
    { mapfile -d "" -t entries < "$env"; } 2>/dev/null || continue
    for entry in "${entries[@]}"; do
      if [[ $entry == "XDG_RUNTIME_DIR=$tmp"* || $entry == "HOME=$tmp"* ]]; then
        kill "$pid" 2>/dev/null || true
        break
      fi
    done
  done
}
cleanup() {
  stop_our_daemons
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_DATA_HOME="$tmp/home/.local/share" TMPDIR="$tmp/tmp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$(readlink -f "$root/scripts/lsan.supp"):print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LC_NUMERIC=C
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
jobs=$(nproc)
status=0
dbus-run-session -- sh -c '
  printf testpass | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null 2>&1 || true
  exec ctest --test-dir "$0" --output-on-failure --timeout 300 -j "$1" "$@"
' "$build" "$jobs" "$@" || status=$?
exit "$status"
