#!/usr/bin/env bash
# Builds the .deb, installs it with apt-get, starts the installed game from
# its menu entry's command under Xvfb, in another folder and with an empty
# data home, ends it with SIGTERM after a few seconds and removes the package
# again. Checks that the game said nothing, ended cleanly and left the
# player's files in the data home. Usage: check-package.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

fail() { echo "check-package: $*" >&2; exit 1; }

rm -f "$build"/brimhollow_*.deb
(cd "$build" && timeout 300 cpack -G DEB >"$build/cpack.log" 2>&1) \
  || fail "cpack failed: see $build/cpack.log"
deb=$(ls "$build"/brimhollow_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package depends on no SDL runtime"

work=$(mktemp -d)
log="$build/check-package.log"
: >"$log"
cleanup() {
  $sudo apt-get remove -y -qq --purge brimhollow >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
$sudo apt-get remove -y -qq --purge brimhollow >/dev/null 2>&1 || true
timeout 120 $sudo apt-get install -y -qq --no-install-recommends "$deb" >>"$log" 2>&1 \
  || fail "apt-get install failed: see $log"

entry=/usr/share/applications/brimhollow.desktop
[ -f "$entry" ] || fail "no menu entry"
[ -f /usr/share/icons/hicolor/64x64/apps/brimhollow.png ] || fail "no icon"
[ ! -e /usr/bin/brimhollow-scenario ] || fail "the scenario runner was installed"
command=$(sed -n 's/^Exec=//p' "$entry")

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
HOME="$work/home" XDG_DATA_HOME="" timeout 60 xvfb-run -a "$work/run.sh" \
  || fail "xvfb-run failed"

[ "$(cat "$work/status")" = 0 ] || fail "the game ended with status $(cat "$work/status")"
[ ! -s "$work/stderr" ] || fail "the game wrote to standard error: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "the game wrote to standard output: $(cat "$work/stdout")"
data="$work/home/.local/share/brimhollow"
[ "$(stat -c %s "$data/settings.dat")" = 18 ] || fail "no settings in the data home"
[ "$(stat -c %s "$data/records.dat")" = 480 ] || fail "no records in the data home"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files appeared in the starting folder"

timeout 120 $sudo apt-get remove -y -qq --purge brimhollow >>"$log" 2>&1 \
  || fail "removal failed: see $log"
[ ! -e /usr/bin/brimhollow ] && [ ! -e /usr/share/brimhollow ] || fail "files left after removal"
echo "check-package: $(basename "$deb") installed, started from its menu entry, ended cleanly, removed"
