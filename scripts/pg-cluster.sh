#!/usr/bin/env bash
# A private PostgreSQL cluster (for a test run, the load benchmark or the local cluster): in a
# temporary folder, reachable only through a socket in that folder (no TCP port, so parallel
# runs never collide), trust authentication (nobody else can reach the folder), durability off
# for speed. Not for data that must survive: stop removes it.
#   pg-cluster.sh start INFO_DIR   start it; write INFO_DIR/uri (a postgresql:// URI of its
#                                  "postgres" database) and INFO_DIR/home
#   pg-cluster.sh stop INFO_DIR    stop it and remove its folder
# initdb refuses to run as root, so as root the cluster runs as the system user annebaba-pg
# (created when missing); as any other user it runs as that user.
set -euo pipefail
cmd=${1:?usage: pg-cluster.sh start|stop INFO_DIR}
info=${2:?usage: pg-cluster.sh start|stop INFO_DIR}

bindir=$(dirname "$(command -v initdb 2>/dev/null || true)")
if [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
fi
[ -x "$bindir/initdb" ] || { echo "pg-cluster: PostgreSQL's initdb is missing (apt-get install postgresql)" >&2; exit 1; }

as=()
if [ "$(id -u)" -eq 0 ]; then
  user=annebaba-pg
  if ! id -u "$user" >/dev/null 2>&1; then
    # Two runs at once may both try; the loser finds the user made.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" \
      2>/dev/null || id -u "$user" >/dev/null
  fi
  as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups --)
fi

stop() {
  [ -f "$info/home" ] || return 0
  home=$(cat "$info/home")
  if [ -d "$home/data" ]; then
    "${as[@]}" "$bindir/pg_ctl" -D "$home/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$home"
  rm -f "$info/home" "$info/uri"
}

case "$cmd" in
  start)
    stop  # a cluster left behind by an aborted run
    mkdir -p "$info"
    home=$(mktemp -d /tmp/annebaba-pg.XXXXXX)
    [ ${#as[@]} -eq 0 ] || chown "$user:" "$home"
    if ! "${as[@]}" "$bindir/initdb" -D "$home/data" -U annebaba --auth=trust -E UTF8 \
        --locale=C --no-sync >"$home/initdb.log" 2>&1; then
      cat "$home/initdb.log" >&2
      rm -rf "$home"
      exit 1
    fi
    opts="-k $home -c listen_addresses= -p 5432 -c fsync=off -c synchronous_commit=off"
    opts+=" -c full_page_writes=off -c max_connections=500 -c shared_buffers=32MB"
    if ! "${as[@]}" "$bindir/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 \
        -o "$opts" start >/dev/null; then
      cat "$home/server.log" >&2
      rm -rf "$home"
      exit 1
    fi
    echo "$home" >"$info/home"
    # The socket folder as the URI's host, percent-encoded.
    echo "postgresql://annebaba@${home//\//%2F}/postgres" >"$info/uri"
    echo "PostgreSQL cluster: $(cat "$info/uri")"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: pg-cluster.sh start|stop INFO_DIR" >&2
    exit 2
    ;;
esac
