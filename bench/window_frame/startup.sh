#!/usr/bin/env bash
# Start-up, exit and memory of the real app, each run RUNS times (min / median / max):
#   - headless `--frames 1 --screenshot`: first frame after exec, and how long the process
#     lives after its first frame;
#   - in a window: the first Login frame after exec;
#   - in a window, signed in against the reference service with its demo data: resident
#     memory in the main menu (and the peak).
# Window runs need a display: without DISPLAY an Xvfb is started. The secure store meets a
# private, unlocked GNOME keyring in a private D-Bus session, as on a desktop.
#   bench/window_frame/startup.sh BUILD_DIR [RUNS]      (a release build; pin it: taskset -c 0)
set -euo pipefail
root=$(readlink -f "$(dirname "$(readlink -f "$0")")/../..")
build=$(readlink -f "${1:?usage: startup.sh BUILD_DIR [RUNS]}")
runs=${2:-7}
app="$build/app/annebaba"
service="$build/service/annebaba-service"
for f in "$app" "$service"; do
  [ -x "$f" ] || { echo "startup.sh: $f is missing; build first" >&2; exit 1; }
done

if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  tmp=$(mktemp -d /tmp/annebaba-startup.XXXXXX)
  xvfb_pid=
  cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
    # -noreset: a desktop's display has other clients; without it every run's exit resets the
    # server, and a run that starts during the reset waits tens of ms for its connection.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
  fi
  mkdir -p "$tmp/home" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home/.config"
  export XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache"
  export STARTUP_BENCH_INNER="$tmp" LC_NUMERIC=C
  # Started as root (as in a container), the runs are a normal user's: libX11 keeps no compose
  # cache for root, so root's start-up is not the one a parent has. STARTUP_AS_ROOT=1 keeps root.
  as_user=()
  if [ "$(id -u)" = 0 ] && [ -z "${STARTUP_AS_ROOT:-}" ] && id nobody >/dev/null 2>&1 &&
    command -v setpriv >/dev/null; then
    chown -R nobody "$tmp"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  # Not exec: the cleanup above must run afterwards.
  "${as_user[@]}" dbus-run-session -- sh -c '
    printf benchpass | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null 2>&1 || true
    "$0" "$1" "$2"' "$0" "$build" "$runs"
  exit $?
fi

tmp=$STARTUP_BENCH_INNER
certs=$("$root/scripts/make-certs.sh" "$tmp/certs")
"$service" --host 127.0.0.1 --port 0 --db "$tmp/demo.db" --seed demo --media-dir "$tmp/media" \
  --tls-cert "$certs/localhost.pem" --tls-key "$certs/localhost.key" >"$tmp/service.out" 2>"$tmp/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
url=
for _ in $(seq 1 300); do
  url=$(sed -n 's/^listening on //p' "$tmp/service.out" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "startup.sh: the service did not start" >&2; exit 1; }
export ANNEBABA_HOST_URL="$url" ANNEBABA_CA_FILE="$certs/ca.pem"

cat >"$tmp/signin.txt" <<'S'
frames 3
tap LoginCanvas/LoginPanel/EmailButton
type LoginCanvas/EmailPanel/SignIn/Email demo@annebaba.test
type LoginCanvas/EmailPanel/SignIn/Password Demo1234
tap LoginCanvas/EmailPanel/SignIn/Submit
wait-text Bildirimler 20
wait 2
S

# One run of the app with --timings; sets first (ms after exec), after (ms the process lived
# after its first frame), rss and peak (MiB).
measure() {
  local err="$tmp/err" data="$1"
  shift
  [ "${KEEP_DATA:-}" = 1 ] || rm -rf "$data"
  local t0=$EPOCHREALTIME
  ANNEBABA_DATA_DIR="$data" "$app" --timings "$@" 2>"$err" || { echo "startup.sh: app failed:" >&2; tail -5 "$err" >&2; exit 1; }
  local t1=$EPOCHREALTIME
  local ff q m
  m=$(sed -n 's/^annebaba timing: main //p' "$err")
  ff=$(sed -n 's/^annebaba timing: first-frame //p' "$err")
  q=$(sed -n 's/^annebaba timing: quit //p' "$err")
  first=$(awk -v a="$t0" -v b="$ff" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
  loading=$(awk -v a="$t0" -v b="$m" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
  after=$(awk -v a="$ff" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
  rss=$(echo "$q" | awk '{ printf "%.1f", $3 / 1024 }')
  peak=$(echo "$q" | awk '{ printf "%.1f", $5 / 1024 }')
}

stats() {  # min / median / max of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { printf "min %6s  median %6s  max %6s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

: >"$tmp/h_first"; : >"$tmp/h_after"; : >"$tmp/w_first"; : >"$tmp/w_nokey"; : >"$tmp/w_load"
: >"$tmp/m_rss"; : >"$tmp/m_peak"; : >"$tmp/w_back"
for _ in $(seq 1 "$runs"); do
  measure "$tmp/data-h" --headless --frames 1 --screenshot "$tmp/shot.png"
  echo "$first" >>"$tmp/h_first"; echo "$after" >>"$tmp/h_after"
  measure "$tmp/data-w" --frames 1
  echo "$first" >>"$tmp/w_first"; echo "$loading" >>"$tmp/w_load"
  # Without a session bus the store falls back to its file at once: the app's own share.
  DBUS_SESSION_BUS_ADDRESS=disabled: measure "$tmp/data-n" --frames 1
  echo "$first" >>"$tmp/w_nokey"
  measure "$tmp/data-m" --script "$tmp/signin.txt"
  echo "$rss" >>"$tmp/m_rss"; echo "$peak" >>"$tmp/m_peak"
  # Signed in before: the stored credentials are read back, which spares the keyring probe.
  KEEP_DATA=1 measure "$tmp/data-m" --frames 1
  echo "$first" >>"$tmp/w_back"
done
echo "annebaba start-up and exit, $runs runs each (display $DISPLAY, as $(id -un))"
echo "headless --frames 1 --screenshot: first frame after exec (ms)     $(stats <"$tmp/h_first")"
echo "headless --frames 1 --screenshot: process end after it (ms)       $(stats <"$tmp/h_after")"
echo "window: first Login frame after exec (ms)                         $(stats <"$tmp/w_first")"
echo "window: of which loading the program and its libraries (ms)       $(stats <"$tmp/w_load")"
echo "window, no keyring: first Login frame after exec (ms)             $(stats <"$tmp/w_nokey")"
echo "window, signed in before: first Login frame after exec (ms)       $(stats <"$tmp/w_back")"
echo "window, main menu after sign-in: resident memory (MiB)            $(stats <"$tmp/m_rss")"
echo "window, main menu after sign-in: peak resident memory (MiB)       $(stats <"$tmp/m_peak")"
