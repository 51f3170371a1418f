#!/usr/bin/env bash
# The Windows build's window under Wine, on a display of its own (Xvfb with openbox), as a
# user works it: the start from Explorer's "Rename with Quillet…" (the folder as the From
# folder), the warning dismissed, the run with the originals sent to the recycle bin, the
# folders kept in the registry, the undo where the build can undo, the help window, and the
# same windows again in Windows' dark mode. Screenshots are kept in the screenshot folder.
#
# Usage: window-scenario.sh BUILD_FOLDER SCREENSHOT_FOLDER
# Needs WINEPREFIX (a prefix made with wineboot, Wine's fonts copied in) and XDG_DATA_HOME
# (where Wine keeps the recycle bin, as the desktop trash); fails on the first step that
# does not come out as a user would see it.
set -euo pipefail
build=$(cd "$1" && pwd)
shots=$2
: "${WINEPREFIX:?}" "${XDG_DATA_HOME:?}"
mkdir -p "$shots"
rm -f "$shots"/*.png

say() { echo "window scenario: $*"; }
fail() {
    say "FAILED: $*"
    shot "failure" || true
    exit 1
}

# --- A display of the scenario's own, with a window manager for title bars and focus.
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || fail "no free display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
openbox_pid=""
program=""
finish() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    [ -z "${scratch:-}" ] || rm -rf "$scratch"
    wineserver -k 2>/dev/null || true
    [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT
export DISPLAY=$display
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.2
done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $display"
openbox >/dev/null 2>&1 &
openbox_pid=$!

shot() {
    import -window root "$shots/$1.png"
    echo "  screenshot: $shots/$1.png"
}

# Waits (up to 60 s: Wine's first window can take long) for a window whose whole name matches
# the regular expression, and prints its id.
window_named() {
    local id=""
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || return 1
    echo "$id"
}

# Waits (up to 60 s) for the window to go.
window_gone() {
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

# Waits (up to 60 s, or the given number of fifths of a second) for a condition.
until_true() {
    for _ in $(seq "${2:-300}"); do
        eval "$1" && return 0
        sleep 0.2
    done
    return 1
}

# Sends keys to the window of that name, made active first (its id can change as Wine
# maps it again).
key_to() {
    local name=$1 id
    shift
    id=$(window_named "$name") || fail "no window named $name"
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    xdotool key "$@"
}

# Clicks a point of the window named so (its client area, in the design's pixels). The window
# is looked up at each click: Wine may give a window a new X window when it changes its style.
click_at() {
    local id
    id=$(window_named "$1") || fail "no window named $1"
    xdotool mousemove --window "$id" "$2" "$3" sleep 0.2 click 1
}

# The settings cipher, as the program scrambles each name and value of its settings.
settings_key=$(sed -n 's/^QUILLET_SETTINGS_KEY:STRING=//p' "$build/CMakeCache.txt")
scrambled() {
    python3 - "$settings_key" "$1" <<'EOF'
import sys
key, text = sys.argv[1].encode(), sys.argv[2].encode()
digits = "".join(str(b) for b in key)
print("".join(format(ord(digits[i % len(digits)]) ^ b, "08b") for i, b in enumerate(text)))
EOF
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-window.XXXXXX")
trash="$XDG_DATA_HOME/Trash/files"
from="$scratch/Trip"
to="$scratch/Renamed"
mkdir -p "$from" "$to"
printf 'beach' >"$from/beach.jpg"
printf 'harbour' >"$from/harbour.png"
from_win="Z:$(tr '/' '\\' <<<"$from")"
to_win="Z:$(tr '/' '\\' <<<"$to")"
exe_win="Z:$(tr '/' '\\' <<<"$build/quillet.exe")"

# The To folder of an earlier run, as the window stores it (with the separators Qt gives
# its paths): the window shows it again, as it shows a remembered folder that holds files.
# (Typing it into the folder dialog cannot be done under Wine, whose dialog lists no folders.)
printf 'earlier' >"$to/earlier run.txt"
section=$(scrambled Other)
wine reg add "HKCU\\Software\\Quillet\\$section" /v "$(scrambled LastToFolder)" /t REG_SZ \
    /d "$(scrambled "Z:$to/")" /f >/dev/null 2>&1 || fail "cannot store the To folder in the registry"

start_program() {
    wine "$exe_win" "$@" >"$scratch/program.log" 2>&1 &
    program=$!
}

# --- Light: the start from Explorer's folder entry, which passes the folder.
say "start with the From folder as Explorer's entry passes it"
start_program "$from_win"
main=$(window_named Quillet) || fail "the window did not open"
sleep 2
shot "warning-light"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
say "dismiss the warning (Enter on Okay)"
key_to Quillet Return
sleep 1
shot "main-light"

say "tick Delete Original file when done, and run"
click_at Quillet 300 135
sleep 0.5
click_at Quillet 552 83
window_named "Review before proceeding \\.\\.\\." >/dev/null || fail "no review"
sleep 1
shot "review-light"
xdotool key Return
until_true '[ -e "$to/01.jpg" ] && [ -e "$to/02.png" ]' || fail "the copies were not made: $(ls -A "$to")"
sleep 1
shot "after-run-light"
say "keep the settings (No to Clear current settings?)"
window_named "Clear settings \\?" >/dev/null || fail "no question whether to clear the settings"
key_to "Clear settings \\?" n
window_gone "Clear settings \\?" || fail "No did not close the question"
[ "$(cat "$to/01.jpg")" = beach ] || fail "01.jpg is not the copy of beach.jpg"
[ "$(cat "$to/02.png")" = harbour ] || fail "02.png is not the copy of harbour.png"
until_true '[ ! -e "$from/beach.jpg" ] && [ ! -e "$from/harbour.png" ]' || fail "the originals are still in $from"
[ "$(cat "$trash/beach.jpg" 2>/dev/null)" = beach ] || fail "beach.jpg is not in the recycle bin ($trash)"
[ "$(cat "$trash/harbour.png" 2>/dev/null)" = harbour ] || fail "harbour.png is not in the recycle bin ($trash)"
say "the copies are made and the originals are in the recycle bin"

say "the help window (F1)"
key_to Quillet F1
help=$(window_named "Help File") || fail "F1 opened no help window"
sleep 1
shot "help-light"
key_to "Help File" Escape
window_gone "Help File" || fail "the help window did not close"

# The undo: once the build keeps a journal on Windows, Ctrl+Z on the window takes the run
# back. Whether it can is asked of the program itself (its undo's dry run).
if wine "$build/quillet.com" --undo-last-run --dry-run >"$scratch/undo-plan.txt" 2>&1; then
    say "undo the run (Ctrl+Z, then Yes)"
    key_to Quillet ctrl+z
    window_named "Undo Last Run" >/dev/null || fail "no undo question"
    sleep 1
    shot "undo-question-light"
    key_to "Undo Last Run" y
    until_true '[ -e "$from/beach.jpg" ] && [ -e "$from/harbour.png" ] && [ ! -e "$to/01.jpg" ]' \
        || fail "the undo did not put the originals back"
    sleep 1
    shot "after-undo-light"
    key_to "Undo Last Run" Return
    window_gone "Undo Last Run" || fail "the undo's report did not close"
    say "the undo put the originals back and removed the copies"
else
    say "undo: not tried, this build cannot undo on Windows yet ($(tr -d '\r' <"$scratch/undo-plan.txt" | head -n 1))"
fi

say "close the window"
key_to Quillet alt+F4
wait "$program" || fail "the program ended with status $?"
program=""
wineserver -w

# --- The registry: both folders, scrambled, below HKCU\Software\Quillet, as user.reg holds them.
say "the folders in the registry"
python3 "$(dirname "$0")/storedsettings.py" "$settings_key" "$WINEPREFIX/user.reg" \
    "LastFromFolder=$from_win" "LastToFolder=$to_win" \
    || fail "the folders are not stored in the registry"

# --- Dark: Windows' dark mode, which Qt's dark palette follows when asked to.
say "start again in Windows' dark mode"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme \
    /t REG_DWORD /d 0 /f >/dev/null 2>&1
start_program -platform windows:darkmode=2
main=$(window_named Quillet) || fail "the window did not open in dark mode"
sleep 2
shot "warning-dark"
key_to Quillet Return
sleep 1
shot "main-dark"
key_to Quillet F1
help=$(window_named "Help File") || fail "F1 opened no help window in dark mode"
sleep 1
shot "help-dark"
key_to "Help File" Escape
window_gone "Help File" || fail "the help window did not close"
key_to Quillet alt+F4
wait "$program" || fail "the program ended with status $?"
program=""
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme /f \
    >/dev/null 2>&1 || true
rm -rf "$scratch"
say "passed"
