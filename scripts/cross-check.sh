#!/usr/bin/env bash
# The same game on every machine: builds the replay checker alone
# (BRIM_CHECKER_ONLY) with Debian's cross compilers for aarch64, armhf, i686
# and s390x into build-cross/ARCH/, then re-runs every golden replay and each
# replay named on the command line on each of them under qemu-user:
#
#   scripts/cross-check.sh [a.bhreplay ...]
#
# One line per replay and architecture,
#   ARCH FILE: ok score N, F frames
#   ARCH FILE: checkpoint N differs after frame F
# or what else went wrong; exits 1 on any difference or failure. Run
# scripts/install-deps.sh cross first (make cross-check does).
#
# The checkers are linked statically: qemu-user then runs them as they are,
# with no foreign dynamic linker or library path to find. Their zlib and
# libseccomp are Debian's -dev packages of each architecture, downloaded with
# apt-get and unpacked into build-cross/libs/ARCH/ (static libraries need no
# installing, and the machine's own libc6 stays as it is).
#
# The system call filter: qemu-user cannot load a filter (it would hold the
# emulator's own calls), so there the checker builds its filter, leaves it
# unloaded and says what it allows (--emulator), and this script holds
# qemu's log of the checker's calls from that moment on against it: a call
# outside it is a failure, as it would kill the checker on such a machine.
# Where the kernel runs the i686 checker itself (an x86-64 kernel with 32-bit
# support), it runs natively with its filter loaded.
#
# CROSS_ARCHES picks some ("i686 armhf"); JOBS the build's parallel jobs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-cross"
jobs=${JOBS:-4}
read -r -a arches <<<"${CROSS_ARCHES:-aarch64 armhf i686 s390x}"
started=$SECONDS

# ARCH -> Debian architecture, cross compiler, qemu-user program.
declare -A deb=([aarch64]=arm64 [armhf]=armhf [i686]=i386 [s390x]=s390x)
declare -A compiler=([aarch64]=aarch64-linux-gnu-g++ [armhf]=arm-linux-gnueabihf-g++ [i686]=i686-linux-gnu-g++
                     [s390x]=s390x-linux-gnu-g++)
declare -A qemu=([aarch64]=qemu-aarch64 [armhf]=qemu-arm [i686]=qemu-i386 [s390x]=qemu-s390x)
# The checker's memory limit holds the emulator, whose 64-bit guests' memory
# is not reserved up front: without a guest address space of its own size
# (-R), qemu answers an allocation beyond the limit by searching the whole
# address space for room until the CPU limit ends it. 32-bit guests have
# their 4 GiB reserved already.
declare -A qemu_options=([aarch64]="-R 512M" [armhf]="" [i686]="" [s390x]="-R 512M")

replays=()
for f in "$root"/tests/replay/golden/*.bhreplay; do replays+=("${f#"$root"/}"); done
for f in "$@"; do
  [ -f "$f" ] || { echo "cross-check: no such replay: $f" >&2; exit 2; }
  replays+=("$f")
done

work=$(mktemp -d)
chmod 711 "$work"  # apt-get downloads as its own unprivileged user
trap 'rm -rf "$work"' EXIT

# The foreign zlib and libseccomp, unpacked once.
fetch_libs() {
  local arch=$1 dir="$out/libs/$1"
  [ -f "$dir/.unpacked" ] && return 0
  local debs="$work/debs-$arch"
  mkdir -p "$debs" "$dir"
  chmod 777 "$debs"
  if ! (cd "$debs" && apt-get download -q "zlib1g-dev:${deb[$arch]}" "libseccomp-dev:${deb[$arch]}") \
       >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    echo "cross-check: cannot download $arch's zlib and libseccomp (scripts/install-deps.sh cross adds the architecture)" >&2
    return 1
  fi
  for d in "$debs"/*.deb; do dpkg-deb -x "$d" "$dir"; done
  touch "$dir/.unpacked"
}

build_checker() {
  local arch=$1 dir="$out/$1"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" -DBRIM_CHECKER_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch.cmake" -DBRIM_CHECKER_LIBS="$out/libs/$arch" \
      >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; return 1; }
  fi
  cmake --build "$dir" -j "$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; return 1; }
}

# Text fields of a report come as hexadecimal bytes.
unhex() { printf '%b' "$(printf '%s' "$1" | sed 's/../\\x&/g')"; }
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# Calls in qemu's log ($1) after the checker said what its filter allows
# ($2, that line): prints each one the filter would not let through.
calls_outside() {
  awk -v allows="$2" '
    BEGIN {
      sub(/.*allows: */, "", allows)
      n = split(allows, entries, " ")
      for (i = 1; i <= n; i++) {
        e = entries[i]; args = ""
        if (match(e, /\(.*\)$/)) { args = substr(e, RSTART + 1, RLENGTH - 2); e = substr(e, 1, RSTART - 1) }
        split(e, parts, ":")
        allowed[parts[1]] = args == "" ? "any" : args
        number[parts[2]] = parts[1]
      }
    }
    # The first write to standard error is the checker saying what it
    # allows: the filter would be in force from there on.
    !on && / write\(2,/ { on = 1 }
    !on { next }
    /^--- / { next }
    {
      line = $0
      sub(/^[0-9]+ /, "", line)
      if (line ~ /^Unknown syscall /) {
        nr = line; sub(/^Unknown syscall /, "", nr); sub(/[^0-9].*/, "", nr)
        if (!(nr in number)) print "system call " nr
        next
      }
      if (line !~ /^[a-z_0-9]+\(/) next
      name = line; sub(/\(.*/, "", name)
      first = line; sub(/^[^(]*\(/, "", first); sub(/[,)].*/, "", first)
      # qemu names the 64-bit-time calls of 32-bit machines without _time64.
      if (!(name in allowed) && (name "_time64") in allowed) name = name "_time64"
      if (!(name in allowed)) { print name; next }
      a = allowed[name]
      if (a == "any") next
      if (a == "read-only") {
        if (line ~ /O_(WRONLY|RDWR|CREAT|TRUNC|APPEND|PATH)/) print name " for writing"
        next
      }
      split(a, fds, ",")
      ok = 0
      for (i in fds) if (first == fds[i]) ok = 1
      if (!ok) print name " on descriptor " first
    }' "$1" | sort -u | paste -sd ' ' -
}

# Runs checker $2 of architecture $1 on replay $3 (more arguments after it):
# sets `status`, `report` (its line) and `outside` (the calls qemu saw it
# make beyond its filter; "?" when it never said what the filter allows).
run_checker() {
  local arch=$1 checker=$2 replay=$3 log="$work/qemu.log"
  shift 3
  rm -f "$log"
  status=0
  outside=""
  if [ "$arch" = i686 ] && [ "$native_i686" -eq 1 ]; then
    # (The outer redirection keeps the shell's own word on a killed child.)
    { "$checker" "$@" <"$replay" >"$work/out" 2>"$work/err"; } 2>/dev/null || status=$?
  else
    # shellcheck disable=SC2086
    { "${qemu[$arch]}" ${qemu_options[$arch]} -strace -D "$log" "$checker" --emulator "$@" \
        <"$replay" >"$work/out" 2>"$work/err"; } 2>/dev/null || status=$?
    local allows
    allows=$(grep -m 1 '^brimhollow-replay-check: filter not loaded' "$work/err" || true)
    if [ -z "$allows" ]; then outside="?"; else outside=$(calls_outside "$log" "$allows"); fi
  fi
  # The report line, after the "ready" the checker says once it is confined.
  report=$(grep -v -m 1 '^ready$' "$work/out" || true)
}

le32() {
  printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
# Replay $1 (with no player name) under the name $2: the faults checker's
# cue. The file's length grows by the name, and its CRC-32 (gzip's trailer
# holds the same one) is made anew.
renamed() {
  local size
  size=$(stat -c %s "$1")
  [ "$(od -An -tu1 -j19 -N1 "$1" | tr -d ' ')" = 0 ] || {
    echo "cross-check: $1 has a player's name; the probes need one without" >&2
    return 1
  }
  {
    head -c 6 "$1"
    le32 $((size + ${#2}))
    tail -c +11 "$1" | head -c 9
    printf '%b%s' "$(printf '\\x%02x' ${#2})" "$2"
    tail -c +21 "$1" | head -c -4
  } >"$work/body"
  cat "$work/body"
  gzip -c "$work/body" | tail -c 8 | head -c 4
}

# The filter against what each machine's C library really calls: the
# service tests' misbehaving re-run aborts (crash), sleeps (slow), runs out
# of memory (grow) and opens a file (open). The first three must stay
# within the filter, the open must not.
probe_filter() {
  local arch=$1 checker="$out/$1/brimhollow-replay-check-faults" problems=() name
  for name in crash slow grow open; do
    renamed "$root/tests/replay/golden/d3-left.bhreplay" "$name" >"$work/$name.bhreplay" || exit 2
    run_checker "$arch" "$checker" "$work/$name.bhreplay" --memory-mib 256
    [ "$outside" = "?" ] && { problems+=("$name: the checker never said what its filter allows"); continue; }
    case "$name" in
      crash) [ "$status" -eq 134 ] || problems+=("crash: status $status, not an abort") ;;
      slow) [ -n "$report" ] || problems+=("slow: no report (status $status)") ;;
      grow) [ "$(field "$report" outcome)" = limits ] || problems+=("grow: status $status, not out of memory") ;;
      open)
        if [ "$arch" = i686 ] && [ "$native_i686" -eq 1 ]; then
          [ "$status" -eq 159 ] || problems+=("open: status $status, not killed by the filter")
        else
          case " $outside " in *" openat "*) ;; *) problems+=("open: not seen as outside the filter") ;; esac
        fi
        outside="" ;;
    esac
    [ -n "$outside" ] && problems+=("$name: outside the filter: $outside")
  done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "$arch filter: an abort, a sleep and running out of memory within it, a file open refused"
  else
    local joined
    joined=$(printf '%s; ' "${problems[@]}")
    echo "$arch filter: ${joined%; }"
    failed=1
  fi
}

native_i686=0
failed=0
standin=0
for arch in "${arches[@]}"; do
  [ -n "${deb[$arch]:-}" ] || { echo "cross-check: unknown architecture $arch" >&2; exit 2; }
  command -v "${compiler[$arch]}" >/dev/null && command -v "${qemu[$arch]}" >/dev/null || {
    echo "cross-check: ${compiler[$arch]} or ${qemu[$arch]} missing (scripts/install-deps.sh cross)" >&2
    exit 2
  }
  fetch_libs "$arch"
  build_checker "$arch"
  checker="$out/$arch/brimhollow-replay-check"
  if [ "$("${qemu[$arch]}" "$checker" --logic-version)" = 0 ]; then standin=1; fi
  if [ "$arch" = i686 ] && "$checker" --logic-version >/dev/null 2>&1; then native_i686=1; fi
done
if [ "$standin" -eq 1 ]; then
  echo "cross-check: the checkers re-run with a stand-in that takes each file's summary as it is (the rules"
  echo "cross-check: do not build alone yet): the lines below prove the builds, qemu-user and the filter, not the game"
fi
[ "$native_i686" -eq 1 ] && echo "cross-check: i686 runs natively, with its system call filter loaded"

for arch in "${arches[@]}"; do probe_filter "$arch"; done
for f in "${replays[@]}"; do
  for arch in "${arches[@]}"; do
    run_checker "$arch" "$out/$arch/brimhollow-replay-check" "$f"
    line=""
    case "$(field "$report" outcome)" in
      ok) line="ok score $(field "$report" score), $(field "$report" frames) frames" ;;
      differs)
        n=$(field "$report" checkpoint)
        line="checkpoint $n differs after frame $((n * 75))"
        failed=1 ;;
      damaged|limits) line="$(field "$report" outcome): $(unhex "$(field "$report" why)")"; failed=1 ;;
      logic) line="logic version $(field "$report" logic) is not this checker's"; failed=1 ;;
      *)
        if [ "$status" -gt 128 ]; then
          line="the checker was killed by signal $((status - 128))"
          [ "$((status - 128))" -eq 31 ] && line="$line (a system call outside its filter)"
        else
          line="the checker failed (status $status): $(grep -v '^brimhollow-replay-check: filter not loaded' "$work/err" | head -n 1)"
        fi
        failed=1 ;;
    esac
    case "$outside" in
      "") ;;
      "?") line="$line; the checker never said what its filter allows"; failed=1 ;;
      *) line="$line; outside the filter: $outside"; failed=1 ;;
    esac
    echo "$arch $f: $line"
  done
done
echo "cross-check: ${#replays[@]} replays on ${#arches[@]} architectures in $((SECONDS - started)) s"
exit "$failed"
