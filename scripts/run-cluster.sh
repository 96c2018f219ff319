#!/usr/bin/env bash
# The several-process set-up on one machine: a private PostgreSQL cluster, two service processes
# on one database (HTTPS, demo data), the balancer in front of them, and the app against the
# balancer.
#   scripts/run-cluster.sh BUILD_DIR [app arguments]
# Addresses: https://localhost:8443 (the balancer; ANNEBABA_CLUSTER_PORT), the two processes on
# the next two ports. Logs and media go to run/cluster/; the database cluster is temporary and
# goes when this ends. Everything stops when the app exits (or on Ctrl-C); without an app build
# the cluster runs until Ctrl-C. See docs/deploy.md for the same set-up on real machines.
set -euo pipefail
root=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
build=$(readlink -f "${1:?usage: run-cluster.sh BUILD_DIR [app arguments]}")
shift
service="$build/service/annebaba-service"
app="$build/app/annebaba"
[ -x "$service" ] || { echo "run-cluster: $service is missing; build first" >&2; exit 1; }
state="$root/run/cluster"
mkdir -p "$state/media"
certs=$("$root/scripts/make-certs.sh" "$root/run/certs")
front=${ANNEBABA_CLUSTER_PORT:-8443}
ports=("$((front + 1))" "$((front + 2))")

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$root/scripts/pg-cluster.sh" stop "$state/pg" >/dev/null 2>&1 || true
}
# No exec below: the trap must run when the app ends.
trap cleanup EXIT
trap 'exit 130' INT TERM

"$root/scripts/pg-cluster.sh" start "$state/pg" >/dev/null
admin=$(cat "$state/pg/uri")
psql=$(ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | sort -V | tail -1)
"$psql" -q "$admin" -c "CREATE DATABASE annebaba" >/dev/null
db="${admin%/postgres}/annebaba"

# The provider stand-ins keep their sign-in state in their process's memory, so every provider
# request (the app's and the services' token checks) goes to the first process directly.
first="https://localhost:${ports[0]}"
provider_flags=(--google-userinfo-url "$first/oauth2/v3/userinfo"
  --facebook-graph-url "$first/facebook/graph" --twitter-user-url "$first/twitter/2/users/me")

wait_for() {  # wait_for FILE PID: until FILE has its "listening on" line
  for _ in $(seq 1 300); do
    grep -q '^listening on \|^balancing on ' "$1" && return 0
    kill -0 "$2" 2>/dev/null || { echo "run-cluster: a process stopped; see $state" >&2; return 1; }
    sleep 0.1
  done
  echo "run-cluster: a process did not start within 30 s; see $state" >&2
  return 1
}

for i in 0 1; do
  seed=()
  [ "$i" -eq 0 ] && seed=(--seed demo)  # the second finds the demo data there
  "$service" --host 127.0.0.1 --port "${ports[$i]}" --db "$db" "${seed[@]}" \
    --media-dir "$state/media" --tls-cert "$certs/localhost.pem" --tls-key "$certs/localhost.key" \
    --public-url "https://localhost:$front" --max-connections-per-address 0 "${provider_flags[@]}" \
    >"$state/service$i.out" 2>"$state/service$i.log" &
  pids+=("$!")
  wait_for "$state/service$i.out" "$!"
done
"$service" balance "127.0.0.1:$front" "127.0.0.1:${ports[0]}" "127.0.0.1:${ports[1]}" \
  >"$state/balancer.out" 2>"$state/balancer.log" &
pids+=("$!")
wait_for "$state/balancer.out" "$!"
url="https://localhost:$front/api/"
echo "annebaba cluster: $url in front of two service processes (ports ${ports[*]}) on PostgreSQL;" \
  "logs in $state (demo sign-in: demo@annebaba.test, password Demo1234)"

if [ ! -x "$app" ]; then
  echo "run-cluster: no app at $app; the cluster runs until Ctrl-C"
  wait "${pids[0]}"
  exit 0
fi
export ANNEBABA_HOST_URL="$url" ANNEBABA_CA_FILE="$certs/ca.pem"
export ANNEBABA_GOOGLE_AUTH_ENDPOINT="$first/o/oauth2/v2/auth"
export ANNEBABA_GOOGLE_TOKEN_ENDPOINT="$first/oauth2/v4/token"
export ANNEBABA_GOOGLE_USERINFO_ENDPOINT="$first/oauth2/v3/userinfo"
export ANNEBABA_GOOGLE_DONE_PAGE="$first/signin/done"
export ANNEBABA_FACEBOOK_AUTH_ENDPOINT="$first/facebook/dialog/oauth"
export ANNEBABA_FACEBOOK_TOKEN_ENDPOINT="$first/facebook/oauth/access_token"
export ANNEBABA_FACEBOOK_GRAPH_ENDPOINT="$first/facebook/graph"
export ANNEBABA_TWITTER_AUTH_ENDPOINT="$first/twitter/i/oauth2/authorize"
export ANNEBABA_TWITTER_TOKEN_ENDPOINT="$first/twitter/2/oauth2/token"
export ANNEBABA_TWITTER_USER_ENDPOINT="$first/twitter/2/users/me"
export ANNEBABA_TWITTER_EMAIL_ENDPOINT="$first/twitter/2/users/me/email"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$app" "$@"
else
  shot="$state/screenshot.png"
  "$app" --headless --frames "${ANNEBABA_DEMO_FRAMES:-600}" --screenshot "$shot" "$@"
  echo "headless run: screenshot in $shot"
fi
