#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each, in one of two ways:
#   scripts/fuzz.sh --replay [RUNS]  every input of tests/fuzz/corpus/<target>,
#                                    then mutations of them from seed 1, RUNS
#                                    runs in all (2000): the same runs each
#                                    time for one commit (scripts/test.sh)
#   scripts/fuzz.sh [SECONDS]        an open-ended search of SECONDS a target
#                                    from a random seed (run by hand)
# New inputs go to a scratch folder; the corpus stays as it is. A finding
# stops with a non-zero status and leaves its input in build/fuzz
# (crash-<target>-...). It joins tests/fuzz/corpus/<target> in the commit
# that fixes it, so every later replay runs it; a leak that lives in a
# system library is named, with why, in tests/fuzz/leaks.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seed=0  # libFuzzer's own choice
runs=-1
seconds=12
repeatable=()
fixed_places=()
if [ "${1:-}" = --replay ]; then
    seed=1
    runs="${2:-2000}"
    seconds=0
    # Mutations drawn from the values the code compared (-use_cmp) take in
    # values that follow where the system placed memory, which changes from
    # run to run; without them a seed gives the same runs every time.
    repeatable=(-use_cmp=0 -use_memmem=0)
    # The deepest stack an input reaches counts as coverage too, and shifts
    # a little with where the stack was placed: with the same places every
    # time (no address randomisation, where the system lets a process ask),
    # the coverage figures repeat as well.
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        fixed_places=(setarch "$(uname -m)" -R)
    fi
else
    seconds="${1:-12}"
fi
cd "$root"
launcher=()
if command -v ccache >/dev/null; then  # as scripts/build.sh
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
cmake --preset fuzz "${launcher[@]}" >/dev/null  # clang, with VM_FUZZ
cmake --build build/fuzz -j"$(nproc)" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for target in resource_walk manifest decoder roundtrip naming picture_check playlist photo_conversion; do
    mkdir -p "$scratch/$target"
    log="$scratch/$target.log"
    maxlen=65536
    if [ "$target" = roundtrip ]; then maxlen=4160; fi  # a level byte and a file of a ring and a bit
    if [ "$target" = picture_check ]; then maxlen=70000; fi  # a JPEG's Exif after a 64 KiB segment
    if [ "$target" = photo_conversion ]; then maxlen=16384; fi  # the seeds are small photos of each kind
    unwind=1
    # The photo libraries' leaks are suppressed by function name, which
    # only the full allocation stack shows (see tests/fuzz/leaks.supp).
    if [ "$target" = photo_conversion ]; then unwind=0; fi
    # -reload=0: the corpus is read once, not again on a clock.
    started=$EPOCHREALTIME
    if ! ASAN_OPTIONS="fast_unwind_on_malloc=$unwind${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
            "${fixed_places[@]}" build/fuzz/tests/fuzz/fuzz_$target -seed="$seed" -runs="$runs" -max_total_time="$seconds" \
            -max_len="$maxlen" -reload=0 "${repeatable[@]}" -print_final_stats=1 -artifact_prefix="$root/build/fuzz/crash-$target-" \
            "$scratch/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        tail -40 "$log"
        echo "fuzz: $target found a fault (its input: build/fuzz/crash-$target-*)"
        exit 1
    fi
    # Its runs, time and the coverage it ended with (the same figures on
    # every replay of one commit).
    took=$(( ${EPOCHREALTIME/[.,]/} - ${started/[.,]/} ))  # microseconds
    printf 'fuzz: %s ok, %s runs in %d.%d s (%s)\n' "$target" \
        "$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)" \
        $((took / 1000000)) $((took / 100000 % 10)) \
        "$(grep -o 'DONE *cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | sed 's/DONE *//' || true)"
done
