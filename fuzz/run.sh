#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for SECONDS (default 30).
# Usage: fuzz/run.sh [SECONDS] [TARGET-PATTERN]   e.g. fuzz/run.sh 30, fuzz/run.sh 300 qel_table
# A crash, leak, sanitizer report or hang fails the run; its reproducer is kept in build/fuzz/findings/.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
pattern=${2:-}
jobs=${VM_FUZZ_JOBS:-3}
build=build/fuzz

for tool in clang clang++; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install clang libclang-rt-14-dev" >&2; exit 2; }
done
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 QT_QPA_PLATFORM=offscreen
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVM_BUILD_FUZZ=ON -DVM_UNITY=OFF -DVM_BUILD_TESTS=OFF -DVM_BUILD_BENCH=OFF >/dev/null || exit 2
fi
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort)
[ -n "$pattern" ] && targets=$(echo "$targets" | grep -- "$pattern")
[ -n "$targets" ] || { echo "no fuzz target matches '$pattern'" >&2; exit 2; }
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets || exit 2

findings=$build/findings
mkdir -p "$findings"
failed=()
printf '%-28s %10s %10s  %s\n' target runs exec/s result
for t in $targets; do
    name=${t#fuzz_}
    corpus=$build/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    log=$findings/$name.log
    # New inputs go to the build's corpus; the seeds in fuzz/corpus stay as committed.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$name-" -print_final_stats=1 >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ $rc -eq 0 ]; then
        result=ok
    else
        result="FAILED (exit $rc, log $log)"
        failed+=("$name")
    fi
    printf '%-28s %10s %10s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "$result"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}; reproducers: $findings/<target>-crash-* (run the target on one to replay)" >&2
    exit 1
fi
echo "All ${seconds}s fuzz runs clean."
