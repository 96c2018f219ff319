#!/usr/bin/env bash
# Requests per second of the heartbeat route on loopback, measured with wrk.
#   bench/service_load/load.sh SERVICE_BINARY [seconds] [connections]
# The service runs pinned to two cores (taskset, when there are more than two) with the rate
# limit off; wrk runs on the other cores. It signs in the demo parent once and then sends
# heartbeats with that session key, as the app does.
set -euo pipefail
bin=$(readlink -f "${1:?usage: load.sh SERVICE_BINARY [seconds] [connections]}")
secs=${2:-10}
conns=${3:-16}
command -v wrk >/dev/null || { echo "load.sh: wrk is missing (apt-get install wrk)" >&2; exit 1; }
tmp=$(mktemp -d /tmp/annebaba-load.XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT

pin_service=() pin_wrk=()
if [ "$(nproc)" -gt 3 ] && command -v taskset >/dev/null; then
  pin_service=(taskset -c 0,1)
  pin_wrk=(taskset -c 2-$(( $(nproc) - 1 )))
fi

"${pin_service[@]}" "$bin" --port 0 --db "$tmp/load.db" --seed demo --rate-limit 0 --quiet \
  --threads "${ANNEBABA_LOAD_THREADS:-16}" > "$tmp/out" 2> "$tmp/err" &
pid=$!
for _ in $(seq 1 100); do grep -q '^listening on ' "$tmp/out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$tmp/out")
[ -n "$url" ] || { cat "$tmp/err" >&2; exit 1; }

login=$("$bin" encode "a=6&b=demo@annebaba.test&c=Demo1234&e=load&f=wrk&g=linux&h=1&i=1210&n=load")
answer=$(curl -s "${url}yrdqr?ed=$login")
key=$("$bin" decode "$answer" | sed -n 's/.*"velKey":"\([0-9a-f]*\)".*/\1/p')
[ -n "$key" ] || { echo "load.sh: sign-in failed" >&2; exit 1; }

echo "service pinned: ${pin_service[*]:-no}; wrk: ${pin_wrk[*]:-no}; ${conns} connections, ${secs} s"
"${pin_wrk[@]}" wrk -t2 -c"$conns" -d"${secs}s" -H "velKey: $key" "${url}heartbeat?ed=" |
  sed 's/velKey: [0-9a-f]*/velKey: .../'
