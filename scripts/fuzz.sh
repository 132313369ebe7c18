#!/usr/bin/env bash
# Runs the fuzz targets of tests/fuzz (built with clang by `make fuzz-build`).
#
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET ...]
#
# For each target (all of them when none is named): every seed and regression
# input once, then SECONDS of fuzzing from them (0: the replay only). Seeds are
# the generated assets in BUILD_DIR/game plus tests/fuzz/seeds/TARGET; the
# regression inputs are tests/fuzz/regressions/TARGET. Inputs that find new
# paths collect in BUILD_DIR/fuzz-corpus/TARGET, findings (crash, leak, hang,
# memory) in BUILD_DIR/fuzz-findings, logs in BUILD_DIR/fuzz-logs.
# Exit status 1 when any target failed.
set -uo pipefail

build=${1:?usage: fuzz.sh BUILD_DIR SECONDS [TARGET ...]}
seconds=${2:?usage: fuzz.sh BUILD_DIR SECONDS [TARGET ...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
game=$build/game

# Per input: a hang after 10 s, one allocation over 512 MiB, or 2 GiB in all
# is a finding.
limits=(-timeout=10 -malloc_limit_mb=512 -rss_limit_mb=2048)

# Which generated assets seed a target, and the longest input it is fed while
# fuzzing (longer seeds are cut; the replay takes them whole).
assets_for() {
    case $1 in
        picture) echo "data/*.png data/*.jpg data/*.dds" ;;
        dds) echo "data/*.dds" ;;
        font) echo "data/*/*.wid" ;;
        mesh) echo "data/*.x" ;;
        sound) echo "sound/*.wav sound/*.WAV" ;;
        texture_pack) echo "data/*.dat" ;;
        *) echo "" ;;
    esac
}
max_len_for() {
    case $1 in
        mesh) echo 256 ;;
        player_files | url | scenario_script) echo 4096 ;;
        dds | picture) echo 16384 ;;
        *) echo 65536 ;;
    esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for bin in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$bin" | sed 's/^fuzz_//')"); done
fi

mkdir -p "$build/fuzz-logs" "$build/fuzz-findings"
passed=0
failed=0
for name in "${targets[@]}"; do
    bin=$build/fuzz/fuzz_$name
    if [ ! -x "$bin" ]; then
        echo "fuzz $name: no such target ($bin)"
        failed=$((failed + 1))
        continue
    fi
    seeds=$build/fuzz-seeds/$name
    corpus=$build/fuzz-corpus/$name
    regressions=$root/tests/fuzz/regressions/$name
    rm -rf "$seeds"
    mkdir -p "$seeds" "$corpus" "$regressions"
    for pattern in $(assets_for "$name"); do
        for file in "$game"/$pattern; do
            [ -f "$file" ] && cp "$file" "$seeds/"
        done
    done
    [ -d "$root/tests/fuzz/seeds/$name" ] && cp "$root/tests/fuzz/seeds/$name"/* "$seeds/" 2>/dev/null

    # The replay: each input exactly as it is.
    inputs=()
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
        < <(find "$seeds" "$regressions" -type f -print0)
    log=$build/fuzz-logs/$name.log
    # Readers that take a path get their files here; in memory where possible.
    scratch_base=/dev/shm
    [ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
    export BRIM_FUZZ_SCRATCH
    BRIM_FUZZ_SCRATCH=$(mktemp -d "$scratch_base/brim-fuzz-$name.XXXXXX")
    if ! (cd "$build" && "$bin" "${limits[@]}" "${inputs[@]}") > "$log.replay" 2>&1; then
        echo "fuzz $name: FAILED on a seed or regression input (see $log.replay)"
        failed=$((failed + 1))
        rm -rf "$BRIM_FUZZ_SCRATCH"
        continue
    fi
    summary="replayed ${#inputs[@]} inputs"

    if [ "$seconds" -gt 0 ]; then
        if ! (cd "$build" && "$bin" "$corpus" "$seeds" "$regressions" "${limits[@]}" \
                -max_total_time="$seconds" -max_len="$(max_len_for "$name")" \
                -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name-") \
                > "$log" 2>&1; then
            echo "fuzz $name: $summary; FINDING while fuzzing (see $log, $build/fuzz-findings)"
            failed=$((failed + 1))
            rm -rf "$BRIM_FUZZ_SCRATCH"
            continue
        fi
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
        rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
        summary="$summary; fuzzed ${seconds} s: ${execs:-?} execs, ${rate:-?} exec/s, $cov, peak ${rss:-?} MB, corpus $(ls "$corpus" | wc -l)"
    fi
    rm -rf "$BRIM_FUZZ_SCRATCH"
    echo "fuzz $name: $summary, no finding"
    passed=$((passed + 1))
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
