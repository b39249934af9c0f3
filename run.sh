#!/usr/bin/env bash
# Builds the program (Release) and starts it on the built-in simulated node "demo".
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
vm_install_packages
cmake --preset app >/dev/null
cmake --build --preset app -j "$(vm_jobs)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running offscreen (set DISPLAY to see the window)."
    export QT_QPA_PLATFORM=offscreen
fi
exec ./build/app/Application/kestrix -sobriquet demo "$@"
