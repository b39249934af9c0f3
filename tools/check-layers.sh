#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer, or when a Qt-free core folder
# includes Qt. Layers, low to high, are listed in rank() below (docs/architecture.md has the map).
set -uo pipefail
cd "$(dirname "$0")/.."

# Rank of a repository path into RANK; empty when the path is outside the ranked tree.
rank() {
    case "$1" in
        platform/base/*) RANK=0 ;;
        platform/ovra/* | platform/tftp/* | platform/xml/*) RANK=1 ;;
        platform/ui/*) RANK=2 ;;
        nodesim/*) RANK=3 ;;
        Application/QEL/CfgItems/*) RANK=10 ;;
        Application/QEL/NodeModel/*) RANK=11 ;;
        Application/QEL/units/*) RANK=12 ;;
        Application/QEL/families/*) RANK=13 ;;
        Application/QEL/farend/*) RANK=14 ;;
        Application/QEL/ui/*) RANK=15 ;;
        Application/Sirelo/ui/* | Application/Medrin/ui/*) RANK=18 ;;
        Application/Sirelo/* | Application/Medrin/*) RANK=16 ;;
        Application/Swm/* | Application/Scr/*) RANK=17 ;;
        Application/tesk/cross-connections/core/* | Application/tesk/scripts/core/*) RANK=20 ;;
        Application/tesk/alarms-performance/core/*) RANK=20 ;;
        Application/tesk/maintenance-tests/core/*) RANK=20 ;;
        Application/tesk/*) RANK=30 ;;
        *) RANK="" ;;
    esac
}

# Include roots a quoted include is looked up in (after the includer's folder), own root first.
ROOTS=(platform Application/QEL Application/Swm/CoreDll Application/Scr/CoreDll Application/Sirelo
       Application/Medrin Application/tesk nodesim/..)

own_root() {
    case "$1" in
        platform/*) OWN=platform ;;
        Application/QEL/*) OWN=Application/QEL ;;
        Application/Swm/CoreDll/*) OWN=Application/Swm/CoreDll ;;
        Application/Scr/CoreDll/*) OWN=Application/Scr/CoreDll ;;
        Application/Sirelo/*) OWN=Application/Sirelo ;;
        Application/Medrin/*) OWN=Application/Medrin ;;
        Application/tesk/*) OWN=Application/tesk ;;
        *) OWN=nodesim/.. ;;
    esac
}

# The included file's repository path into TARGET; empty when it is not ours.
resolve() {
    local from="$1" inc="$2" r
    TARGET=""
    if [ -f "${from%/*}/$inc" ]; then TARGET="${from%/*}/$inc"; return 0; fi
    own_root "$from"
    for r in "$OWN" "${ROOTS[@]}"; do
        if [ -f "$r/$inc" ]; then TARGET="$r/$inc"; TARGET="${TARGET#nodesim/../}"; return 0; fi
    done
    return 0
}

is_core() {
    [ "$1" -le 1 ] || { [ "$1" -ge 10 ] && [ "$1" -le 14 ]; } || [ "$1" -eq 16 ] || [ "$1" -eq 17 ] || [ "$1" -eq 20 ]
}

fail=0
# One grep over the tree: "file:include-line".
while IFS= read -r line; do
    f="${line%%:*}"
    text="${line#*:}"
    rank "$f"; fr="$RANK"
    [ -n "$fr" ] || continue
    case "$text" in
        *\<Q*)
            if is_core "$fr"; then echo "Qt in a Qt-free core folder: $f" >&2; fail=1; fi
            continue ;;
        *\"*\"*) ;;
        *) continue ;;
    esac
    inc="${text#*\"}"; inc="${inc%%\"*}"
    resolve "$f" "$inc"
    [ -n "$TARGET" ] || continue
    rank "$TARGET"
    if [ -n "$RANK" ] && [ "$RANK" -gt "$fr" ]; then
        echo "layer violation: $f includes $TARGET" >&2
        fail=1
    fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' --include='*.h' --include='*.cpp' platform nodesim Application)

# Only the item layer clears an item's marks whatever they hold: a window that did could drop an
# edit the node has not got (windows use ForgetRead, ForgetEdit and the sheet actor's ClearFlags).
if grep -rln 'CfgItemMarks' --include='*.h' --include='*.cpp' Application/tesk Application/Sirelo Application/Medrin \
        Application/Swm Application/Scr Application/QEL/ui >&2; then
    echo "item marks cleared outside the item layer (files above)" >&2
    fail=1
fi

if [ "$fail" -ne 0 ]; then
    echo "check-layers: FAILED" >&2
    exit 1
fi
echo "check-layers: no upward includes"
