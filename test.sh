#!/usr/bin/env bash
# Builds the Debug + ASan/UBSan tree and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
vm_install_packages
cmake --preset test >/dev/null
cmake --build --preset test -j "$(vm_jobs)"
export QT_QPA_PLATFORM=offscreen
ctest --preset test -j "$(vm_jobs)" "$@"
