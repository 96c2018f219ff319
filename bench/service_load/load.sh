#!/usr/bin/env bash
# The service under load: heartbeat requests per second and p99 latency (wrk), plain and over
# TLS, on SQLite and on PostgreSQL, with 16 and 256 connections and with 2,000 open event
# streams; then a sign-in flood and slow clients, timing another session's heartbeats, with the
# service's peak memory. The first server (cpp-httplib, a thread per connection, with the same
# routes and database code) is measured beside it in the same run.
#   bench/service_load/load.sh BUILD_DIR [seconds]
# BUILD_DIR: a release build (cmake --preset release && cmake --build --preset release).
# Each service runs pinned to cores 0 and 1, as on a 2-core machine; the load runs on the others.
set -euo pipefail
build=$(readlink -f "${1:?usage: load.sh BUILD_DIR [seconds]}")
secs=${2:-10}
root=$(dirname "$(readlink -f "$0")")/../..
svc=$build/service/annebaba-service
old=$build/bench/service_load/annebaba-service-httplib
probe=$build/bench/service_load/service_probe
for b in "$svc" "$old" "$probe"; do
  [ -x "$b" ] || { echo "load.sh: $b is missing (build the release preset)" >&2; exit 1; }
done
for tool in wrk curl taskset openssl; do
  command -v "$tool" >/dev/null || { echo "load.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ "$(nproc)" -ge 4 ] || { echo "load.sh: needs at least 4 cores (2 for the service)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/annebaba-load.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$root/scripts/pg-cluster.sh" stop "$tmp/pg" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
pin=(taskset -c 0,1)
load=(taskset -c "2-$(( $(nproc) - 1 ))")

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout "$tmp/key.pem" -out "$tmp/cert.pem" \
  2>/dev/null
tls=(--tls-cert "$tmp/cert.pem" --tls-key "$tmp/key.pem")

"$root/scripts/pg-cluster.sh" start "$tmp/pg" >/dev/null
pgadmin=$(cat "$tmp/pg/uri")
psql=$(ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | sort -V | tail -1)
databases=0
new_database() {  # sets db: a fresh PostgreSQL database's URI for "pg", else an SQLite file
  databases=$((databases + 1))
  if [ "$1" = pg ]; then
    "$psql" -q "$pgadmin" -c "CREATE DATABASE load$databases" >/dev/null
    db="${pgadmin%/postgres}/load$databases"
  else
    db="$tmp/load$databases.db"
  fi
}

# start BIN DB ARGS...: starts a service; sets pid, url, port and key (the demo parent's session).
start() {
  local bin=$1 db=$2
  shift 2
  : >"$tmp/out"
  ANNEBABA_SEED_VIDEOS=0 "${pin[@]}" "$bin" --port 0 --db "$db" --seed demo --rate-limit 0 --quiet \
    "$@" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1 300); do grep -q '^listening on ' "$tmp/out" && break; sleep 0.1; done
  url=$(sed -n 's/^listening on //p' "$tmp/out")
  [ -n "$url" ] || { cat "$tmp/err" >&2; exit 1; }
  port=${url##*:}
  port=${port%%/*}
  local login
  login=$("$svc" encode "a=6&b=demo@annebaba.test&c=Demo1234&e=load&f=wrk&g=linux&h=1&i=1210&n=load")
  key=$("$svc" decode "$(curl -sk "${url}yrdqr?ed=$login")" |
    sed -n 's/.*"velKey":"\([0-9a-f]*\)".*/\1/p')
  [ -n "$key" ] || { echo "load.sh: the demo sign-in failed" >&2; exit 1; }
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# heartbeats LABEL CONNECTIONS: one table row from wrk.
heartbeats() {
  local out rps p99 errors
  out=$("${load[@]}" wrk -t2 -c"$2" -d"${secs}s" --latency -H "velKey: $key" "${url}heartbeat?ed=" 2>&1)
  rps=$(awk '/Requests\/sec/ {printf "%.0f", $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | paste -sd ';' - || true)
  printf '| %s | %s | %s | %s | %s |\n' "$1" "$2" "$rps" "$p99" "${errors:-none}"
}

peak_mb() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status"; }

echo "service pinned to cores 0,1; load on ${load[2]}; ${secs} s per run; $(date -u +%F)"
# Other work on the machine moves these figures a lot: say how busy it was.
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo
echo "| server, database, transport | connections | heartbeats/s | p99 | errors |"
echo "|---|---|---|---|---|"
for server in new old; do
  for kind in sqlite pg; do
    [ "$server" = old ] && [ "$kind" = pg ] && continue  # the first server only had SQLite
    for transport in plain tls; do
      extra=()
      [ "$transport" = tls ] && extra=("${tls[@]}")
      if [ "$server" = new ]; then
        new_database "$kind"
        start "$svc" "$db" --max-connections-per-address 0 "${extra[@]}"
        name="event-driven, $kind, $transport"
      else
        new_database "$kind"
        start "$old" "$db" --threads 16 "${extra[@]}"
        name="cpp-httplib (16 threads), $kind, $transport"
      fi
      heartbeats "$name" 16
      heartbeats "$name" 256
      if [ "$server" = new ] && [ "$transport" = plain ]; then
        "${load[@]}" "$probe" streams "$port" "$key" 2000 >"$tmp/streams" 2>&1 &
        holder=$!
        pids+=("$holder")
        for _ in $(seq 1 600); do grep -q '^holding' "$tmp/streams" && break; sleep 0.1; done
        grep -q '^holding' "$tmp/streams" || { cat "$tmp/streams" >&2; exit 1; }
        heartbeats "$name, 2000 event streams open" 16
        heartbeats "$name, 2000 event streams open" 256
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
      fi
      stop
    done
  done
done

start_on_sqlite() {  # start_on_sqlite new|old
  new_database sqlite
  if [ "$1" = new ]; then
    start "$svc" "$db" --max-connections-per-address 0
  else
    start "$old" "$db" --threads 16
  fi
}

echo
echo "Side by side at 16 connections (SQLite, plain), the two servers in turn, three times each:"
echo "the machine's speed drifts over minutes, so only runs next to each other compare."
echo
echo "| server, database, transport | connections | heartbeats/s | p99 | errors |"
echo "|---|---|---|---|---|"
for turn in 1 2 3; do
  for server in new old; do
    start_on_sqlite "$server"
    name="event-driven"
    [ "$server" = old ] && name="cpp-httplib (16 threads)"
    heartbeats "$name, sqlite, plain (turn $turn)" 16
    stop
  done
done

echo
echo "Sign-in flood: 16 clients send sign-ins (unknown accounts, wrong passwords; real argon2id)"
echo "for ${secs} s while another session sends a heartbeat every 10 ms."
echo
for server in new old; do
  start_on_sqlite "$server"
  result=$("${load[@]}" "$probe" flood "$port" "$key" "$secs" 16 | paste -sd ';' -)
  echo "- $server: $result; peak memory $(peak_mb) MB"
  stop
done

echo
echo "Slow clients: 200 connections that send nothing and 200 that send one header line every"
echo "2 s, held for ${secs} s while 100 heartbeats are timed."
echo
for server in new old; do
  start_on_sqlite "$server"
  result=$("${load[@]}" "$probe" slow "$port" "$key" "$secs")
  echo "- $server: $result"
  stop
done
