#!/usr/bin/env bash
# The score service scaled out, on loopback: a throwaway PostgreSQL, two (or
# more) instances of brimhollow-scores sharing it and one token key, and nginx
# in front of them on one port. Ctrl+C (or SIGTERM) stops all of it and
# removes its folder.
#
#   scripts/scores-cluster.sh [--exe PATH] [--port N] [--instances N] [--rate N]
#                             [--follow-stdin]
#
#   --exe PATH       brimhollow-scores (default: build/service/brimhollow-scores)
#   --port N         nginx's port (default: a free one)
#   --instances N    service instances (default 2)
#   --rate N         each instance's --rate (default: the service's own)
#   --follow-stdin   also stop when standard input closes (for a test that
#                    starts it: the cluster goes when the test goes)
#
# When everything answers it prints one line:
#   READY nginx=PORT pg=PORT dir=FOLDER instance=PID:PORT instance=PID:PORT ...
# PostgreSQL runs as the user nobody when this runs as root (it refuses root).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe="$here/build/service/brimhollow-scores"
port=""
instances=2
rate=""
follow=0
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --follow-stdin) follow=1; shift ;;
    *) echo "scores-cluster: unknown argument $1" >&2; exit 2 ;;
  esac
done

fail() { echo "scores-cluster: $*" >&2; exit 1; }
[ -x "$exe" ] || fail "no service at $exe (build brimhollow-scores, or pass --exe)"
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

free_port() {
  local p
  for _ in $(seq 100); do
    p=$(( 20000 + RANDOM % 40000 ))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  fail "no free port"
}

# PostgreSQL: its own cluster in the folder, trust on loopback only.
# synchronous_commit=off: a crash may lose the last fraction of a second of
# commits, never consistency (the same promise as the SQLite store's WAL).
pg_port=$(free_port)
"${as_pg[@]}" "$pgbin/initdb" -D "$dir/pg/data" -A trust -U brim -E UTF8 --locale=C.UTF-8 \
  --no-sync >"$dir/initdb.log" 2>&1 || fail "initdb failed: $(tail -n 3 "$dir/initdb.log")"
"${as_pg[@]}" "$pgbin/postgres" -D "$dir/pg/data" -k "$dir/pg" -h 127.0.0.1 -p "$pg_port" \
  -c synchronous_commit=off -c max_connections=200 >"$dir/postgres.log" 2>&1 &
pg_pid=$!
for _ in $(seq 100); do "$pgbin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" && break; sleep 0.1; done
"$pgbin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" || fail "PostgreSQL did not start: $(tail -n 3 "$dir/postgres.log")"
"$pgbin/createdb" -h 127.0.0.1 -p "$pg_port" -U brim brim || fail "createdb failed"
db="postgresql://brim@127.0.0.1:$pg_port/brim"

# The instances, started together: the schema lock and the key file's
# first-writer-wins are what let them.
ready=()
extra=()
[ -n "$rate" ] && extra=(--rate "$rate")
for i in $(seq "$instances"); do
  "$exe" --db "$db" --token-key-file "$dir/token.key" --port 0 --listen 127.0.0.1 \
    --trust-proxy 127.0.0.1 "${extra[@]}" >"$dir/instance$i.port" 2>"$dir/instance$i.log" &
  pids+=($!)
done
upstream=""
for i in $(seq "$instances"); do
  p=""
  for _ in $(seq 100); do p=$(head -n 1 "$dir/instance$i.port" 2>/dev/null || true); [ -n "$p" ] && break; sleep 0.1; done
  [ -n "$p" ] || fail "instance $i did not start: $(cat "$dir/instance$i.log")"
  ready+=("instance=${pids[$((i - 1))]}:$p")
  upstream+="    server 127.0.0.1:$p max_fails=1 fail_timeout=2s;"$'\n'
done

# nginx: submissions go to one instance and are never sent again to
# another (a submission whose instance died after storing it must not come
# back refused as a replay); everything else may go on to the next.
[ -n "$port" ] || port=$(free_port)
mkdir -p "$dir/nginx"
chmod 777 "$dir/nginx"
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
      if (\$args ~ "^hs&") { return 418; }
      proxy_next_upstream error timeout http_502 http_503;
      proxy_pass http://scores;
    }
    location @submit {
      proxy_next_upstream off;
      proxy_pass http://scores;
    }
  }
}
CONF
"$nginx" -c "$dir/nginx.conf" -p "$dir/nginx" >"$dir/nginx.out" 2>&1 &
nginx_pid=$!
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "nginx did not start: $(cat "$dir/nginx-error.log" "$dir/nginx.out" 2>/dev/null)"

echo "READY nginx=$port pg=$pg_port dir=$dir ${ready[*]}"
if [ "$follow" = 1 ]; then
  while read -r _; do :; done
else
  echo "Scores at http://127.0.0.1:$port (Ctrl+C stops the cluster)" >&2
  wait "$nginx_pid"
fi
