#!/usr/bin/env bash
# The score service scaled out, on loopback: a throwaway PostgreSQL, two (or
# more) instances of brimhollow-scores sharing it and one token key, two (or
# more) verify workers checking uploaded replays, and nginx in front of the
# instances on one port. Ctrl+C (or SIGTERM) stops all of it and
# removes its folder.
#
#   scripts/scores-cluster.sh [--exe PATH] [--port N] [--instances N] [--rate N]
#                             [--page-rate N] [--verifiers N] [--checker PATH] [--accept-unverified]
#                             [--follow-stdin]
#
#   --exe PATH       brimhollow-scores (default: build/service/brimhollow-scores)
#   --port N         nginx's port (default: a free one)
#   --instances N    service instances (default 2)
#   --rate N         each instance's --rate (default: the service's own)
#   --page-rate N    each instance's --page-rate (default: --rate's, else the
#                    service's own)
#   --verifiers N    verify workers (brimhollow-scores verify; default 2); the
#                    instances check nothing themselves
#   --checker PATH   the replay checker (default: brimhollow-replay-check
#                    beside the service)
#   --accept-unverified  the instances list pending results too
#   --follow-stdin   also stop when standard input closes (for a test that
#                    starts it: the cluster goes when the test goes)
#
# When everything answers it prints one line:
#   READY nginx=PORT pg=PORT dir=FOLDER instance=PID:PORT instance=PID:PORT ... verifier=PID:PORT ...
# where every instance and verify worker has answered its /healthz (their
# /metrics are on the same ports, for loopback only).
# PostgreSQL runs as the user nobody when this runs as root (it refuses root).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe="$here/build/service/brimhollow-scores"
port=""
instances=2
rate=""
page_rate=""
verifiers=2
checker=""
follow=0
unverified=0
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --page-rate) page_rate=$2; shift 2 ;;
    --verifiers) verifiers=$2; shift 2 ;;
    --checker) checker=$2; shift 2 ;;
    --accept-unverified) unverified=1; shift ;;
    --follow-stdin) follow=1; shift ;;
    *) echo "scores-cluster: unknown argument $1" >&2; exit 2 ;;
  esac
done

fail() { echo "scores-cluster: $*" >&2; exit 1; }
[ -x "$exe" ] || fail "no service at $exe (build brimhollow-scores, or pass --exe)"
[ -n "$checker" ] || checker="$(dirname "$exe")/brimhollow-replay-check"
[ "$verifiers" = 0 ] || [ -x "$checker" ] || fail "no replay checker at $checker (build brimhollow-replay-check, or pass --checker)"
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || fail "nginx is not installed (scripts/install-deps.sh)"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pgbin" ] && [ -x "$pgbin/postgres" ] || fail "PostgreSQL is not installed (scripts/install-deps.sh)"

dir=$(mktemp -d /tmp/brim-cluster.XXXXXX)
chmod 755 "$dir"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  as_pg=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
  mkdir "$dir/pg"
  chown nobody "$dir/pg"
fi

pids=()
pg_pid=""
nginx_pid=""
stop() {
  trap - EXIT INT TERM
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  [ -n "$nginx_pid" ] && kill -TERM "$nginx_pid" 2>/dev/null || true
  [ -n "$pg_pid" ] && kill -INT "$pg_pid" 2>/dev/null || true   # fast shutdown
  for p in "${pids[@]}" $nginx_pid $pg_pid; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

# A port nothing listens on, below the system's ephemeral range: the
# kernel hands out ports in that range for outgoing connections, so a port
# there that answers no connect may still be taken when we bind it.
read -r eph_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || eph_low=32768
[ "$eph_low" -gt 12000 ] || fail "the ephemeral port range starts too low ($eph_low)"
free_port() {
  local p
  for _ in $(seq 100); do
    p=$(( 10000 + RANDOM % (eph_low - 10000) ))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  fail "no free port"
}

# PostgreSQL: its own cluster in the folder, trust on loopback only.
# synchronous_commit=off: a crash of the machine may lose the last fraction
# of a second of commits, never consistency. Fine for this local cluster;
# a deployment keeps it on (results answered OK must survive), with a small
# commit_delay so that commits arriving together share one WAL flush.
"${as_pg[@]}" "$pgbin/initdb" -D "$dir/pg/data" -A trust -U brim -E UTF8 --locale=C.UTF-8 \
  --no-sync >"$dir/initdb.log" 2>&1 || fail "initdb failed: $(tail -n 3 "$dir/initdb.log")"
# Another program may bind the port between the test and the start: then
# another port.
for _ in 1 2 3; do
  pg_port=$(free_port)
  "${as_pg[@]}" "$pgbin/postgres" -D "$dir/pg/data" -k "$dir/pg" -h 127.0.0.1 -p "$pg_port" \
    -c synchronous_commit=off -c max_connections=200 >"$dir/postgres.log" 2>&1 &
  pg_pid=$!
  for _ in $(seq 100); do
    "$pgbin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" && break
    kill -0 "$pg_pid" 2>/dev/null || break
    sleep 0.1
  done
  "$pgbin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" && break
  kill -INT "$pg_pid" 2>/dev/null || true
  wait "$pg_pid" 2>/dev/null || true
  pg_pid=""
done
[ -n "$pg_pid" ] || fail "PostgreSQL did not start: $(tail -n 3 "$dir/postgres.log")"
"$pgbin/createdb" -h 127.0.0.1 -p "$pg_port" -U brim brim || fail "createdb failed"
db="postgresql://brim@127.0.0.1:$pg_port/brim"

# The instances, started together: the schema lock and the key file's
# first-writer-wins are what let them.
ready=()
ready_verifiers=()
extra=()
[ -n "$rate" ] && extra=(--rate "$rate")
[ -n "$page_rate" ] || page_rate=$rate
[ -n "$page_rate" ] && extra+=(--page-rate "$page_rate")
[ "$unverified" = 1 ] && extra+=(--accept-unverified)
for i in $(seq "$instances"); do
  "$exe" --db "$db" --token-key-file "$dir/token.key" --port 0 --listen 127.0.0.1 \
    --trust-proxy 127.0.0.1 --verifiers 0 "${extra[@]}" >"$dir/instance$i.port" 2>"$dir/instance$i.log" &
  pids+=($!)
done
# The verify workers: they share the jobs through the database, each taking
# one under a lease, so any of them may go at any time.
for i in $(seq "$verifiers"); do
  "$exe" verify --db "$db" --checker "$checker" --port 0 --listen 127.0.0.1 \
    >"$dir/verifier$i.out" 2>"$dir/verifier$i.log" &
  pids+=($!)
done
# Whether http://127.0.0.1:PORT/healthz answers 200.
healthy() (
  exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
  printf 'GET /healthz HTTP/1.1\r\nHost: cluster\r\nConnection: close\r\n\r\n' >&3
  status=""
  read -r -t 5 _ status _ <&3 || true
  [ "$status" = 200 ]
)
# Waits (ten seconds at most) until PORT's /healthz says 200.
wait_healthy() {
  for _ in $(seq 100); do healthy "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
for i in $(seq "$verifiers"); do
  p=""
  for _ in $(seq 100); do p=$(sed -n 's/^port //p' "$dir/verifier$i.out" 2>/dev/null || true); [ -n "$p" ] && break; sleep 0.1; done
  [ -n "$p" ] && wait_healthy "$p" || fail "verify worker $i is not healthy: $(cat "$dir/verifier$i.log")"
  ready_verifiers+=("verifier=${pids[$((instances + i - 1))]}:$p")
done
upstream=""
for i in $(seq "$instances"); do
  p=""
  for _ in $(seq 100); do p=$(head -n 1 "$dir/instance$i.port" 2>/dev/null || true); [ -n "$p" ] && break; sleep 0.1; done
  [ -n "$p" ] || fail "instance $i did not start: $(cat "$dir/instance$i.log")"
  wait_healthy "$p" || fail "instance $i is not healthy: $(cat "$dir/instance$i.log")"
  ready+=("instance=${pids[$((i - 1))]}:$p")
  upstream+="    server 127.0.0.1:$p max_fails=1 fail_timeout=2s;"$'\n'
done

# nginx: a version request or a page goes on to the other instance when
# one cannot be reached or does not answer in time. A submission goes on
# only when no connection to its instance was made (it never got there): one
# that reached an instance may be stored there, and sent again it would be
# refused as a replay. An instance's 503 (its database is away) is passed on
# as it is and marks no instance down: the other shares the same database,
# and version requests need none. The instances give up on the database
# (--db-timeout, 3 s) well before nginx gives up on them (10 s), so a slow
# database shows as their 503, not nginx's 504.
chosen=$port
mkdir -p "$dir/nginx"
chmod 777 "$dir/nginx"
for _ in 1 2 3; do
[ -n "$chosen" ] || port=$(free_port)
cat >"$dir/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  server_tokens off;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  upstream scores {
$upstream    keepalive 64;
    keepalive_timeout 3s;
  }
  # Submissions on connections of their own: one kept from before may
  # belong to an instance that has died, and a failure on it cannot be
  # told from one after the instance took the submission.
  upstream scores_submit {
$upstream  }
  server {
    listen 127.0.0.1:$port;
    client_header_timeout 10s;
    keepalive_timeout 5s;
    large_client_header_buffers 4 8k;
    client_max_body_size 1k;
    proxy_http_version 1.1;
    proxy_set_header Connection "";
    proxy_set_header X-Forwarded-For \$remote_addr;
    proxy_connect_timeout 1s;
    proxy_read_timeout 10s;
    location / {
      error_page 418 = @submit;
      recursive_error_pages on;  # so that @submit's error_page applies
      if (\$args ~ "^hs&") { return 418; }
      proxy_next_upstream error timeout;
      proxy_pass http://scores;
    }
    # The instances' metrics are for the operators' own scraper, never
    # for the public port; /healthz goes through (location /) for outside
    # monitors.
    location = /metrics { return 404; }
    # A replay: up to 256 KiB, read whole here before an instance sees it
    # (a slow upload holds nginx, not an instance). On to the other instance
    # only when it never reached one: nginx passes a POST on after an error
    # or a time-out only while nothing of it was sent (no non_idempotent), so
    # one that reached an instance, and may be stored there, is not sent twice.
    location = /cgi/replay.pl {
      client_max_body_size 256k;
      client_body_timeout 10s;
      proxy_request_buffering on;
      proxy_next_upstream error timeout;
      proxy_set_header Connection close;
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_pass http://scores_submit;
    }
    location @submit {
      proxy_next_upstream off;
      error_page 502 504 = @unreached;
      # The instance closes first, so the closed connections wait out
      # TIME_WAIT on its side, not among the balancer's outgoing ports.
      proxy_set_header Connection close;
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_pass http://scores_submit;
    }
    location @unreached {
      # "-": the attempt never connected.
      if (\$upstream_connect_time != "-") { return 502; }
      proxy_set_header Connection close;
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_next_upstream off;
      proxy_pass http://scores_submit;
    }
  }
}
CONF
"$nginx" -c "$dir/nginx.conf" -p "$dir/nginx" >"$dir/nginx.out" 2>&1 &
nginx_pid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$nginx_pid" 2>/dev/null || break
  sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
kill -TERM "$nginx_pid" 2>/dev/null || true
wait "$nginx_pid" 2>/dev/null || true
nginx_pid=""
[ -z "$chosen" ] || break  # a port asked for is not swapped for another
done
[ -n "$nginx_pid" ] || fail "nginx did not start: $(cat "$dir/nginx-error.log" "$dir/nginx.out" 2>/dev/null)"

echo "READY nginx=$port pg=$pg_port dir=$dir ${ready[*]} ${ready_verifiers[*]}"
if [ "$follow" = 1 ]; then
  while read -r _; do :; done
else
  echo "Scores at http://127.0.0.1:$port (Ctrl+C stops the cluster)" >&2
  wait "$nginx_pid"
fi
