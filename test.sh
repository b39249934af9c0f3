#!/usr/bin/env bash
# Builds and runs every test twice: clang Debug + ASan/UBSan (preset "test"), then the shipped
# compiler (clang) and optimisation with assertions kept (preset "release"). Arguments go to both
# ctest runs; VM_TEST_PRESETS="release" runs only the presets it names.
#
# A preset's tests run while the next preset builds: most suites wait on links, peers and timers
# rather than compute, so they fill the cores the build leaves, and the suite is meant to pass under
# load. ctest runs one test per core (VM_TEST_JOBS sets another number): three per core beside the
# build made a few sanitizer suites miss their waits.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
# Every preset compiles with clang; the sanitizer build needs its runtime.
VM_PACKAGES="$VM_PACKAGES libclang-rt-14-dev"
vm_install_packages
export QT_QPA_PLATFORM=offscreen
build_jobs=$(vm_jobs)
test_jobs=${VM_TEST_JOBS:-$build_jobs}
logs=$(mktemp -d)
pids=()
running=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' INT TERM
failed=()
for preset in ${VM_TEST_PRESETS:-test release}; do
    cmake --preset "$preset" >/dev/null
    if ! cmake --build --preset "$preset" -j "$build_jobs"; then
        failed+=("$preset (build)")
        continue
    fi
    echo "Running the tests of $preset (output when they end)"
    ctest --preset "$preset" -j "$test_jobs" "$@" > "$logs/$preset.log" 2>&1 &
    pids+=($!)
    running+=("$preset")
done
for i in "${!pids[@]}"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    echo "=== ctest --preset ${running[$i]}"
    cat "$logs/${running[$i]}.log"
    [ "$rc" -eq 0 ] || failed+=("${running[$i]}")
done
# The failures again at the end, where a cut log still shows them.
for preset in "${failed[@]}"; do
    log="$logs/${preset%% *}.log"
    [ -f "$log" ] || continue
    echo "=== what failed in $preset"
    grep -E -A6 ': Failure$|^\[  FAILED  \]|\*\*\*(Failed|Timeout|Exception)|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|still open after' "$log" |
        grep -v 'propagateSizeHints' | head -200 || true
done
rm -rf "$logs"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Tests failed in: ${failed[*]}" >&2
    exit 1
fi
