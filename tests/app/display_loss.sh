#!/usr/bin/env bash
# The X server goes away under the running program: the program must end by itself, not by a signal,
# and without a sanitizer report. Usage: display_loss.sh <program> idle|connected
# Exit 77 (skipped) when Xvfb or xwininfo is missing.
set -u
program=$1
mode=$2
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: skipped"; exit 77; }
done

work=$(mktemp -d)
xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill -KILL "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output"
    cat "$work/out" "$work/err" 2>/dev/null | tail -60
    exit 1
}
# Polls a condition every 0.1 s for at most $1 seconds.
poll() {
    local limit=$(($1 * 10))
    shift
    for ((i = 0; i < limit; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
poll 60 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
# On a loaded machine the display can refuse a first client just after it is announced: start the
# program once a client of our own gets in.
poll 60 xwininfo -root >/dev/null 2>&1 || fail "Xvfb on $DISPLAY takes no clients: $(cat "$work/xvfb.log")"
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config HOME=$work

args=()
window="Vantor Manager"
if [ "$mode" = connected ]; then
    # The built-in simulated node; the title names its address once connected.
    args=(-sobriquet demo)
    window="Fenk Address:"
fi
cd "$work"
start() {
    "$program" "${args[@]}" >"$work/out" 2>"$work/err" &
    app=$!
}
start

# A display just started may still turn a client away on a loaded machine, after our own got in: the
# program, which cannot start without one, is started again then (what is tested is losing it later).
refused=0
shown() {
    if ! kill -0 "$app" 2>/dev/null; then
        if grep -q "could not connect to display" "$work/err" && [ $((refused += 1)) -le 3 ]; then
            wait "$app" 2>/dev/null
            sleep 1
            start
            return 1
        fi
        fail "the program ended before its window was shown"
    fi
    xwininfo -root -tree 2>/dev/null | grep -q "$window"
}
poll 180 shown || fail "no window \"$window\" appeared"

kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
ended() { ! kill -0 "$app" 2>/dev/null; }
poll 120 ended || fail "the program still runs after its display went away"
wait "$app"
status=$?
app=
[ "$status" -lt 128 ] || fail "the program ended by signal $((status - 128))"
if grep -qE "Sanitizer|runtime error:" "$work/err"; then fail "sanitizer report"; fi
echo "the program ended with status $status"
