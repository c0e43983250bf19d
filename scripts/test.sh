#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, the studio
# in a headless browser, and the end-to-end runs of built installers under
# Wine. The Wine runs start as soon as the programs they need are built,
# and go on beside the other builds and tests: inside the emulated machine
# they mostly wait for windows. It ends with a table of its phases and
# their times (with the setup's, when scripts/setup-debian.sh ran just
# before), also kept in build/test-times.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mkdir -p build
started=$SECONDS
rows=()
wine_pid=""
repro_pid=""
wine_log="$root/build/wine-tests.log"

# phase NAME COMMAND...: runs the command and keeps its time and result.
phase() {
    local name="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    rows+=("$(printf '%-44s %6d s  %s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] && echo ok || echo "FAILED ($status)")")")
    return $status
}

table() {
    local status=$?
    if [ -n "$wine_pid" ] && kill -0 "$wine_pid" 2>/dev/null; then
        # Stopped early: the Wine runs (and their emulated machine) end too.
        kill -- "-$wine_pid" 2>/dev/null || true
    fi
    if [ -n "$repro_pid" ] && kill -0 "$repro_pid" 2>/dev/null; then
        kill -- "-$repro_pid" 2>/dev/null || true
    fi
    {
        echo
        echo "Phases of scripts/test.sh (wall-clock seconds; the Wine tests ran beside the phases after them):"
        if [ -f build/setup-time.txt ]; then
            printf '%-44s %6d s  %s\n' "setup (scripts/setup-debian.sh)" "$(cat build/setup-time.txt)" "ok"
            rm -f build/setup-time.txt  # shown once, for the run it came before
        fi
        printf '%s\n' "${rows[@]}"
        printf '%-44s %6d s  %s\n' "whole test.sh" $((SECONDS - started)) "$([ $status -eq 0 ] && echo ok || echo FAILED)"
    } | tee build/test-times.txt
}
trap table EXIT

# The Wine runs in the background, through CTest (its time limit and skip
# status), their output kept in a log that is printed when they are waited for.
start_wine_tests() {
    (cd build/native && exec setsid ctest -V -R "^wine_end_to_end$") >"$wine_log" 2>&1 &
    wine_pid=$!
    wine_start=$SECONDS
}

wait_for_wine_tests() {
    local status=0
    wait "$wine_pid" || status=$?
    wine_pid=""
    cat "$wine_log"
    local result="ok"
    if [ $status -ne 0 ]; then result="FAILED ($status)"; elif grep -q '(Skipped)' "$wine_log"; then result="skipped"; fi
    rows+=("$(printf '%-44s %6d s  %s' "Wine tests (from $((wine_start - started)) s on)" $((SECONDS - wine_start)) "$result")")
    return $status
}

wait_for_reproducibility_check() {
    local status=0
    wait "$repro_pid" || status=$?
    repro_pid=""
    cat "$repro_log"
    rows+=("$(printf '%-44s %6d s  %s' "reproducibility check (from $((repro_start - started)) s on)" \
        $((SECONDS - repro_start)) "$([ $status -eq 0 ] && echo ok || echo "FAILED ($status)")")")
    return $status
}

phase "build: Windows programs (i686)" bash scripts/build.sh win
phase "build: native vmpack, for the Wine tests" bash scripts/build.sh vmpack
start_wine_tests
# yielding COMMAND...: runs the command at a low priority. Where the kernel
# shares the processors between sessions first (autogroup), nice ranks a
# process only within its session, so the command gets a lowered session.
# The reproducibility check below is lowered the same way, in the
# background; its pid is then its session's id, which the table can end.
lowering='echo 10 >/proc/self/autogroup 2>/dev/null; exec nice -n 10 "$@"'
yielding() {
    setsid -w bash -c "$lowering" yielding "$@"
}

# The emulated machine is the long pole: while it makes its Wine prefix
# and runs the first tests, the builds and the fuzzing beside it yield the
# processors to it (they only need to be done before the tests after them).
phase "build: vmpack.exe and its zip (x86_64)" yielding bash scripts/build.sh win64
phase "build: studio site (WebAssembly)" yielding bash scripts/build.sh web
# The same Windows programs, WebAssembly core and single-file studio built
# again from a copy in another folder, compared byte for byte; it runs
# beside the phases after it, yielding as they do.
repro_log="$root/build/reproducible.log"
(exec setsid bash -c "$lowering" lowered bash scripts/check_reproducible.sh) >"$repro_log" 2>&1 &
repro_pid=$!
repro_start=$SECONDS
phase "build: native toolkit and tests" yielding bash scripts/build.sh native
# Every fuzz target replays its committed corpus, then mutates it for a
# fixed number of runs from a fixed seed: the same runs, and the same
# result, on every run of one commit. The open-ended search
# (scripts/fuzz.sh SECONDS) is run by hand; what it finds joins the corpus
# with its fix.
phase "fuzzing (build, corpus, 2000 seeded runs)" yielding bash scripts/fuzz.sh --replay 2000
# The studio's browser tests need playwright-core, as the lockfile pins it.
if [ ! -d tests/web/node_modules/playwright-core ]; then
    phase "npm ci (playwright-core)" npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
fi
# A failing test phase does not stop the others; the run fails at the end.
failed=0
phase "native tests" bash -c 'cd build/native && ctest --output-on-failure -E "^(wine_end_to_end|studio_browser|studio_release)$"' || failed=1
phase "browser tests (studio, and as released)" bash -c 'cd build/native && ctest --output-on-failure -R "^(studio_browser|studio_release)$"' || failed=1
wait_for_reproducibility_check || failed=1
wait_for_wine_tests || failed=1
exit $failed
