#!/usr/bin/env bash
# Builds and runs every test twice: clang Debug + ASan/UBSan (preset "test"), then the shipped
# compiler and optimisation with assertions kept (preset "release"). Arguments go to both ctest runs;
# VM_TEST_PRESETS="release" runs only the presets it names.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
# The sanitizer build ("test") compiles with clang, which is more than twice as fast as GCC there.
VM_PACKAGES="$VM_PACKAGES clang libclang-rt-14-dev lld"
vm_install_packages
export QT_QPA_PLATFORM=offscreen
failed=()
for preset in ${VM_TEST_PRESETS:-test release}; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(vm_jobs)"
    ctest --preset "$preset" -j "$(vm_jobs)" "$@" || failed+=("$preset")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Tests failed in: ${failed[*]}" >&2
    exit 1
fi
