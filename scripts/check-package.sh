#!/usr/bin/env bash
# Builds the two .debs (brimhollow, the game; brimhollow-scores, the score
# service) and checks them as Debian's tools see them: lintian (no errors, no
# warnings that are not overridden with a reason), desktop-file-validate,
# appstreamcli and systemd-analyze (each unit's exposure at most 2.5).
# Then installs the game alone, starts it from its menu entry's command under
# Xvfb, in another folder and with an empty data home, ends it with SIGTERM
# after a few seconds and removes it again: the game must have said nothing,
# ended cleanly and left the player's files in the data home. Last, installs
# the service (with the game it depends on), verifies its unit, runs the
# unit's command line as an unprivileged user without capabilities, the
# system calls it makes checked against the unit's filter, and removes it.
# Usage: check-package.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# The highest exposure systemd-analyze may give a shipped unit.
max_exposure=2.5

fail() { echo "check-package: $*" >&2; exit 1; }

rm -f "$build"/brimhollow_*.deb "$build"/brimhollow-scores_*.deb
(cd "$build" && timeout 300 cpack -G DEB >"$build/cpack.log" 2>&1) \
  || fail "cpack failed: see $build/cpack.log"
game_deb=$(ls "$build"/brimhollow_*.deb)
scores_deb=$(ls "$build"/brimhollow-scores_*.deb)
dpkg-deb -f "$game_deb" Depends | grep -q libsdl2 || fail "the game depends on no SDL runtime"
[ "$(dpkg-deb -f "$game_deb" Section)" = games ] || fail "the game is not in section games"
[ "$(dpkg-deb -f "$scores_deb" Section)" = net ] || fail "the service is not in section net"
if dpkg-deb -c "$game_deb" | grep -q -e brimhollow-scores -e systemd; then
  fail "the game's package holds the score service"
fi

work=$(mktemp -d)
log="$build/check-package.log"
: >"$log"
service_pid=""
# apt-get refuses the whole removal when one of the names is unknown to it.
remove_installed() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || continue
    timeout 180 $sudo apt-get -o DPkg::Lock::Timeout=120 remove -y -qq --purge "$p" >>"$log" 2>&1 \
      || return 1
  done
}
# The service under sudo, setpriv and strace: the last of that line of
# processes. strace holds back the signals meant for it.
service_process() {
  local p=$1 child
  while child=$(pgrep -P "$p" | head -1) && [ -n "$child" ]; do p=$child; done
  echo "$p"
}
cleanup() {
  [ -n "$service_pid" ] && $sudo kill "$(service_process "$service_pid")" 2>/dev/null || true
  remove_installed brimhollow brimhollow-scores || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- what Debian's tools say -------------------------------------------------
# Overrides ship in the packages, each with a comment line giving its reason.
# The verdict leaves overridden tags out (with --show-overrides lintian
# fails on them too); the log shows them with their reasons.
timeout 300 lintian --fail-on error,warning --display-level '>=warning' \
    "$game_deb" "$scores_deb" >"$build/lintian.log" 2>&1 \
  || fail "lintian: $(grep -v '^N:' "$build/lintian.log" | head -20)"
timeout 300 lintian --display-level '>=warning' --show-overrides "$game_deb" "$scores_deb" \
  >>"$build/lintian.log" 2>&1 || true
mkdir "$work/game" "$work/scores"
dpkg-deb -x "$game_deb" "$work/game"
dpkg-deb -x "$scores_deb" "$work/scores"
for overrides in "$work"/*/usr/share/lintian/overrides/*; do
  [ -f "$overrides" ] || continue
  awk '/^[^#]/ && prev !~ /^#/ { bad = 1 } { prev = $0 } END { exit bad }' "$overrides" \
    || fail "an override in $(basename "$overrides") gives no reason"
done
desktop-file-validate "$work/game/usr/share/applications/brimhollow.desktop" >"$work/desktop.log" 2>&1 \
  || fail "desktop-file-validate: $(cat "$work/desktop.log")"
# Replay files are a type of their own, and the menu entry opens them.
mime="$work/game/usr/share/mime/packages/brimhollow.xml"
[ -f "$mime" ] || fail "the game ships no MIME type for replay files"
xmllint --noout "$mime" || fail "the replay MIME type is not well-formed XML"
grep -q '<glob pattern="\*.bhreplay"/>' "$mime" || fail "the replay MIME type does not claim *.bhreplay"
grep -qx 'MimeType=application/x-brimhollow-replay;' "$work/game/usr/share/applications/brimhollow.desktop" \
  || fail "the desktop entry does not open replay files"
metainfo=$(ls "$work"/game/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 \
  || fail "appstreamcli: $(cat "$work/appstream.log")"
for name in brimhollow-scores brimhollow-scores-verify; do
  unit="$work/scores/usr/lib/systemd/system/$name.service"
  [ -f "$unit" ] || fail "the service's package has no systemd unit $name"
  systemd-analyze security --offline=true "$unit" >"$work/security.log" 2>&1 || true
  exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/security.log")
  [ -n "$exposure" ] || fail "systemd-analyze security: $(tail -5 "$work/security.log")"
  awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }' \
    || fail "$name's exposure is $exposure, above $max_exposure: $(grep '✗' "$work/security.log")"
done

# --- the game alone, from its menu entry -------------------------------------
remove_installed brimhollow brimhollow-scores || fail "an earlier installation cannot be removed: see $log"
timeout 120 $sudo apt-get -o DPkg::Lock::Timeout=120 install -y -qq --no-install-recommends "$game_deb" >>"$log" 2>&1 \
  || fail "apt-get install of the game failed: see $log"

entry=/usr/share/applications/brimhollow.desktop
[ -f "$entry" ] || fail "no menu entry"
[ -x /usr/games/brimhollow ] || fail "the game is not in /usr/games"
for size in 64x64 128x128 256x256; do
  [ -f /usr/share/icons/hicolor/$size/apps/brimhollow.png ] || fail "no $size icon"
done
[ -f /usr/share/icons/hicolor/scalable/apps/brimhollow.svg ] || fail "no scalable icon"
[ ! -e /usr/bin/brimhollow-scenario ] && [ ! -e /usr/games/brimhollow-scenario ] \
  || fail "the scenario runner was installed"
[ ! -e /usr/sbin/brimhollow-scores ] || fail "the game installed the score service"
# Launched from the menu with no file: a launcher drops the field codes.
command=$(sed -n 's/^Exec=//p' "$entry" | sed -E 's/ +%[fFuU]//g')

mkdir -p "$work/home" "$work/elsewhere"
cat > "$work/run.sh" <<RUN
#!/bin/sh
cd "$work/elsewhere"
$command 2>"$work/stderr" >"$work/stdout" &
pid=\$!
sleep 4
kill -TERM \$pid
wait \$pid
echo \$? > "$work/status"
RUN
chmod +x "$work/run.sh"
# The menu entry names the command alone, as a desktop session's PATH finds it.
PATH="$PATH:/usr/games" HOME="$work/home" XDG_DATA_HOME="" timeout 60 xvfb-run -a "$work/run.sh" \
  || fail "xvfb-run failed"

[ "$(cat "$work/status")" = 0 ] || fail "the game ended with status $(cat "$work/status")"
[ ! -s "$work/stderr" ] || fail "the game wrote to standard error: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "the game wrote to standard output: $(cat "$work/stdout")"
data="$work/home/.local/share/brimhollow"
[ "$(stat -c %s "$data/settings.dat")" = 18 ] || fail "no settings in the data home"
[ "$(stat -c %s "$data/records.dat")" = 480 ] || fail "no records in the data home"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files appeared in the starting folder"

remove_installed brimhollow || fail "removal of the game failed: see $log"
[ ! -e /usr/games/brimhollow ] && [ ! -e /usr/share/brimhollow ] || fail "files left after removal"

# --- the score service --------------------------------------------------------
# Without the game: its replay checker holds the rules and reads no game file.
! dpkg-deb -f "$scores_deb" Depends | grep -q "brimhollow (" \
  || fail "the service depends on the game's package"
timeout 120 $sudo apt-get -o DPkg::Lock::Timeout=120 install -y -qq --no-install-recommends "$scores_deb" \
  >>"$log" 2>&1 || fail "apt-get install of the service failed: see $log"
for unit in /usr/lib/systemd/system/brimhollow-scores-verify.service /usr/lib/systemd/system/brimhollow-scores.service; do
  systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 \
    || fail "systemd-analyze verify: $(cat "$work/verify.log")"
done
# The unit's own command line, its state directory moved to a folder of ours
# and any free port, as an unprivileged user with no capabilities and the
# unit's umask. Without systemd as the init, the rest of its sandbox cannot be
# applied here, so the system calls are recorded and checked against the
# unit's filter instead.
start=$(sed -n 's/^ExecStart=//p' "$unit" | sed -e "s|/var/lib/brimhollow-scores|$work/state|g" \
          -e 's/--port [0-9]*/--port 0/')
mkdir "$work/state" "$work/trace"
$sudo chown nobody:nogroup "$work/state" "$work/trace"
chmod 0755 "$work"
(umask 0077; exec $sudo setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
   --bounding-set=-all --no-new-privs strace -f -qq -o "$work/trace/syscalls" -e trace=all \
   $start >"$work/port" 2>"$work/service.err") &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")
[ -n "$port" ] || fail "the service did not start: $(cat "$work/service.err")"
# The front page, a token and a table page: what the game and its players ask.
for query in "" "cgi/version.pl?version&prg=Brimhollow" "cgi/version.pl?prg=Brimhollow&show&type=1"; do
  curl -s -o /dev/null --max-time 10 -w '%{http_code}\n' "http://127.0.0.1:$port/$query" \
    >>"$work/answers" 2>&1 || fail "the service does not answer on port $port"
done
[ "$(grep -c -E '^(200|302)$' "$work/answers")" = 3 ] \
  || fail "the service's answers: $(tr '\n' ' ' <"$work/answers")"
$sudo kill -TERM "$(service_process "$service_pid")"
wait "$service_pid" || fail "the service did not end cleanly: $(cat "$work/service.err")"
service_pid=""
[ "$(stat -c %a "$work/state/scores.db")" = 600 ] || fail "the database is readable by others"
# The filter's groups name groups of their own.
expand() {
  systemd-analyze syscall-filter "$1" | sed -n 's/^ *\([-@a-z_0-9]*\)$/\1/p' |
    while read -r name; do
      case $name in "$1") ;; @*) expand "$name" ;; *) echo "$name" ;; esac
    done
}
# The first line is the group; later lines add single calls (the replay
# checker's own confinement).
filter=$(sed -n 's/^SystemCallFilter=//p' "$unit" | head -1)
[ "$filter" = @system-service ] || fail "the check knows the filter @system-service, not $filter"
added=$(sed -n 's/^SystemCallFilter=//p' "$unit" | tail -n +2 | tr ' ' '\n')
case $added in *@*) fail "the check knows single calls after @system-service, not a group" ;; esac
allowed=$(expand @system-service; echo "$added")
used=$(sed -n 's/^[0-9]* *\([a-z_0-9]*\)(.*/\1/p' "$work/trace/syscalls" | sort -u)
[ -n "$used" ] || fail "no system calls of the service were recorded"
outside=$(comm -23 <(echo "$used") <(echo "$allowed" | sort -u) || true)
[ -z "$outside" ] || fail "the service makes system calls its unit forbids: $outside"
# What MemoryDenyWriteExecute, RestrictAddressFamilies and RestrictNamespaces
# would refuse.
trace="$work/trace/syscalls"
! grep -E 'mmap\(.*PROT_WRITE\|PROT_EXEC|mprotect\(.*PROT_EXEC' "$trace" \
  || fail "the service makes memory writable and executable"
! grep -E 'socket\((AF|PF)_' "$trace" | grep -v -E 'socket\((AF|PF)_(INET|INET6|UNIX|LOCAL),' \
  || fail "the service opens sockets its unit forbids"
! grep -E '(unshare|setns)\(|clone3?\(.*CLONE_NEW' "$trace" \
  || fail "the service makes namespaces its unit forbids"

remove_installed brimhollow-scores || fail "removal of the service failed: see $log"
[ ! -e /usr/sbin/brimhollow-scores ] && [ ! -e "$unit" ] && [ ! -e /usr/share/brimhollow ] \
  || fail "files left after removal"
echo "check-package: $(basename "$game_deb") and $(basename "$scores_deb") pass lintian," \
     "desktop-file-validate, appstreamcli and systemd-analyze (exposure $exposure);" \
     "the game started from its menu entry and ended cleanly; the service ran under" \
     "its unit's command line and filter; both removed"
