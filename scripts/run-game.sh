#!/usr/bin/env bash
# Runs a command (the game) with a score service behind the default root.
#
#   scripts/run-game.sh BUILD_DIR COMMAND [ARGS...]   run COMMAND; when nothing
#       answers at the build's default root, start the local service for its run
#   scripts/run-game.sh --scores-only BUILD_DIR       run the local service alone
#
# The local service keeps its database in ${XDG_DATA_HOME:-~/.local/share}/brimhollow/.
# A root set through BRIMHOLLOW_SCORES_URL is left alone: someone runs that service.
set -euo pipefail

only=0
if [ "${1:-}" = "--scores-only" ]; then only=1; shift; fi
build=${1:?build folder}; shift
service="$build/service/brimhollow-scores"
root=$(sed -n 's/^BRIM_SCORES_URL:STRING=//p' "$build/CMakeCache.txt")
root=${root:-http://127.0.0.1:8642}
data="${XDG_DATA_HOME:-$HOME/.local/share}/brimhollow"

# Only a plain http root on this machine can be served from here.
hostport=${root#http://}
hostport=${hostport%%/*}
host=${hostport%:*}
port=${hostport##*:}
[ "$port" = "$hostport" ] && port=80
local_root=0
if [[ $root == http://* ]] && { [ "$host" = 127.0.0.1 ] || [ "$host" = localhost ]; }; then
  local_root=1
fi

answers() { timeout 2 bash -c "exec 3<>/dev/tcp/$host/$port" 2>/dev/null; }

if [ "$only" = 1 ]; then
  [ "$local_root" = 1 ] || { echo "The default root $root is not on this machine." >&2; exit 1; }
  mkdir -p "$data"
  echo "Score service at $root, database $data/scores.db (Ctrl+C stops it)" >&2
  exec "$service" --db "$data/scores.db" --listen 127.0.0.1 --port "$port"
fi

pid=""
stop_service() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
if [ -z "${BRIMHOLLOW_SCORES_URL:-}" ] && [ "$local_root" = 1 ] && [ -x "$service" ] && ! answers; then
  mkdir -p "$data"
  "$service" --db "$data/scores.db" --listen 127.0.0.1 --port "$port" >/dev/null &
  pid=$!
  trap stop_service EXIT
  trap 'exit 130' INT TERM
  for _ in $(seq 50); do answers && break; sleep 0.1; done
fi

"$@"
