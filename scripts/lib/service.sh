# Sourced by the scripts that run the app against the reference service.
#   start_service SERVICE_BINARY STATE_DIR CERT_DIR [PORT]
# Starts annebaba-service over HTTPS with demo data, its database and media in STATE_DIR, and
# waits until it listens. Sets service_pid and service_url; the service's stdout and log go to
# STATE_DIR/service.out and STATE_DIR/service.log. stop_service ends it (safe to call twice).
service_pid=
service_url=

start_service() {
  local binary=$1 state=$2 certs=$3 port=${4:-0}
  local out="$state/service.out" log="$state/service.log"
  : > "$out"
  "$binary" --host 127.0.0.1 --port "$port" --db "$state/demo.db" --seed demo \
    --media-dir "$state/media" --tls-cert "$certs/localhost.pem" --tls-key "$certs/localhost.key" \
    > "$out" 2> "$log" &
  service_pid=$!
  for _ in $(seq 1 300); do
    service_url=$(sed -n 's/^listening on //p' "$out" | head -n 1)
    [ -n "$service_url" ] && return 0
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "the service stopped; its log ($log):" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "the service did not start within 30 s; see $log" >&2
  return 1
}

stop_service() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  service_pid=
}
