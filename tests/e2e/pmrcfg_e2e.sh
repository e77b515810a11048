#!/usr/bin/env bash
# The built pmrcfg on the demo under Xvfb, driven with real X input as a user
# drives it, and the registry read back with pmrctl afterwards.
#   pmrcfg_e2e.sh PMRCFG PMRCTL DEMO_DIR
# Exits 77 (skipped) where Xvfb, xdotool or xprop is missing.
set -euo pipefail

pmrcfg=$1 pmrctl=$2 demo=$3
for tool in Xvfb xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (tools/setup installs xvfb, xdotool and x11-utils)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    [ -f "$work/pmrcfg.log" ] && sed 's/^/pmrcfg: /' "$work/pmrcfg.log" >&2
    exit 1
}

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export PMRPORT_REGISTRY="$work/registry.db" PMRPORT_DEVICES="sim:$demo/fabric.json"
# In the sanitizer build: the X client libraries keep their caches to the
# end of the process; what this test looks at is the program's behaviour.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$pmrctl" registry import "$demo/registry.reg"

# The visible window whose title is $1, waiting up to 10 seconds.
window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return; }
        kill -0 "$app" 2>/dev/null || fail "pmrcfg ended while waiting for \"$1\""
        sleep 0.1
    done
    fail "no window \"$1\""
}
# Keys typed into the window titled $1.
keys() {
    local id
    id=$(window "$1")
    shift
    xdotool windowfocus --sync "$id"
    xdotool key --delay 150 "$@"
    sleep 0.5
}
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $((X + WIDTH)) $((Y + HEIGHT))"
}

# Qt's own options are not read: "-platform offscreen" would put the windows
# where X does not see them, "-reverse" would mirror them.
"$pmrcfg" -platform offscreen -reverse --debug-messages >"$work/pmrcfg.log" 2>&1 &
app=$!
main=$(window "Pelmar Configuration Tool")
debug=$(window "Pelmar Config Debug Messages")

# Both windows can be seen at start: the debug window is not under the main one.
read -r ax1 ay1 ax2 ay2 <<<"$(geometry "$main")"
read -r bx1 by1 bx2 by2 <<<"$(geometry "$debug")"
if [ "$ax1" -lt "$bx2" ] && [ "$bx1" -lt "$ax2" ] && [ "$ay1" -lt "$by2" ] && [ "$by1" -lt "$ay2" ]; then
    fail "the debug window ($bx1,$by1-$bx2,$by2) lies under the main window ($ax1,$ay1-$ax2,$ay2)"
fi

# The second adapter (Bus2Slot0, "Automap" 0) with the arrow key; Tab past
# "&Exit" and "&Apply" to "Automatically Map SCSI Devices", Space checks it,
# then "&Apply".
keys "Pelmar Configuration Tool" Down Tab Tab Tab space alt+a
# One more change, not applied: leaving asks, "&Continue" leaves without it.
keys "Pelmar Configuration Tool" Tab space alt+e
keys "Settings have changed..." alt+c
# The debug log is on: "Done with Debug Messages?" twice.
keys "Pelmar Configuration Utility" Return
keys "Pelmar Configuration Utility" Return
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "pmrcfg is still running after the last prompt"
wait "$app" || fail "pmrcfg exited with $?"
app=""

exported=$("$pmrctl" registry export 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus2Slot0')
echo "$exported"
# Checked "Automap" equals the service default (1): the adapter key keeps no
# value of it. The change left with "Continue" is not stored.
grep -qi '^"Automap"=' <<<"$exported" && fail "Automap still stored for Bus2Slot0"
grep -qi '^"NsQueryAll"=' <<<"$exported" && fail "the change left with Continue was stored"
grep -q '^"InitLinkFlags"=dword:00000002' <<<"$exported" || fail "InitLinkFlags of Bus2Slot0 lost"

# A second run: "&Firmware" on the first adapter (Bus1Slot4, whose driver
# answers with a line longer than the result label). The progress window,
# which has no caption, comes up framed over the main window that owns it.
printf 'firmware image' >"$work/image.awc"
"$pmrcfg" >"$work/pmrcfg.log" 2>&1 &
app=$!
main=$(window "Pelmar Configuration Tool")
keys "Pelmar Configuration Tool" alt+f
files=$(window "Open")
xdotool windowfocus --sync "$files"
xdotool type --delay 20 "$work/image.awc"
xdotool key Return
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^Open\$" >/dev/null 2>&1 || break
    sleep 0.1
done
sleep 0.5
# It has no title of its own: the program's window that is neither of the others.
firmware=""
for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null || true); do
        [ "$id" != "$main" ] && [ "$id" != "$files" ] && firmware=$id
    done
    [ -n "$firmware" ] && break
    sleep 0.1
done
[ -n "$firmware" ] || fail "no firmware window"
read -r ax1 ay1 ax2 ay2 <<<"$(geometry "$main")"
read -r fx1 fy1 fx2 fy2 <<<"$(geometry "$firmware")"
cx=$(((fx1 + fx2) / 2)) cy=$(((fy1 + fy2) / 2))
if [ "$cx" -lt "$ax1" ] || [ "$cx" -gt "$ax2" ] || [ "$cy" -lt "$ay1" ] || [ "$cy" -gt "$ay2" ]; then
    fail "the firmware window ($fx1,$fy1-$fx2,$fy2) is not over the main window ($ax1,$ay1-$ax2,$ay2)"
fi
# What the window asks the window manager for: a frame (Motif hints without
# a decorations field leave the manager's full frame; with one, its border
# bit), and to stay above its owner.
hints=$(xprop -id "$firmware" _MOTIF_WM_HINTS)
read -r flags _ decorations _ <<<"$(sed -n 's/.*= *//p' <<<"$hints" | tr -d ',')"
if [ -n "${flags:-}" ] && [ $((flags & 2)) -ne 0 ] && [ $((decorations & 2)) -eq 0 ]; then
    fail "the firmware window has no frame: $hints"
fi
xprop -id "$firmware" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$main")" ||
    fail "the firmware window is not owned by the main window: $(xprop -id "$firmware" WM_TRANSIENT_FOR)"
xdotool windowfocus --sync "$main"
xdotool key Escape
wait "$app" || fail "pmrcfg exited with $?"
app=""
echo "2 passed, 0 failed"
