#!/usr/bin/env bash
# The terminal mode from a Windows command prompt: "quillet ..." in cmd.exe finds
# quillet.com beside quillet.exe, prints the plan or the run's ending with the folders in
# Windows' form, and hands the program's exit code back to cmd's %ERRORLEVEL%.
#
# Usage: console.sh BUILD_FOLDER     (needs WINEPREFIX; XDG_DATA_HOME holds the recycle bin)
set -euo pipefail
build=$(cd "$1" && pwd)
: "${WINEPREFIX:?}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-console.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "console: FAILED: $*"
    exit 1
}
windows() { echo "Z:$(tr '/' '\\' <<<"$1")"; }

mkdir -p "$scratch/Trip"
printf 'beach' >"$scratch/Trip/beach.jpg"
printf 'harbour' >"$scratch/Trip/harbour.png"
from=$(windows "$scratch/Trip")
to=$(windows "$scratch/Renamed")

# Runs a command line in cmd.exe from the build folder, as a user types it there (from a
# batch file: Wine would quote the line again on its way to cmd); prints what it wrote
# and, last, "exit=N".
in_cmd() {
    printf '@echo off\r\ncd /d "%s"\r\n%s\r\necho exit=%%ERRORLEVEL%%\r\n' "$(windows "$build")" "$1" >"$scratch/typed.bat"
    wine cmd /c "$(windows "$scratch/typed.bat")" 2>&1 | tr -d '\r' || true
}

expect() {
    local what=$1 output=$2 pattern=$3
    grep -q -e "$pattern" <<<"$output" || {
        echo "$output"
        fail "$what: no line matching $pattern"
    }
}

echo "console: quillet.com is the console program, quillet.exe the window program"
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p'; }
[ "$(subsystem "$build/quillet.com")" = "(Windows CUI)" ] || fail "quillet.com is no console program"
[ "$(subsystem "$build/quillet.exe")" = "(Windows GUI)" ] || fail "quillet.exe is no window program"

echo "console: a dry run in a real console (cmd on a terminal) shows the plan there"
printf '@echo off\r\ncd /d "%s"\r\nquillet --from "%s" --dry-run --quiet\r\necho exit=%%ERRORLEVEL%%\r\n' \
    "$(windows "$build")" "$from" >"$scratch/console.bat"
out=$(script -qec "wine cmd /c $(printf '%q' "$(windows "$scratch/console.bat")")" /dev/null </dev/null 2>&1 \
    | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r' || true)
expect "console dry run" "$out" 'beach.jpg.*->.*1.jpg'
expect "console dry run" "$out" 'exit=0'

echo "console: a dry run prints the plan and ends with 0"
out=$(in_cmd "quillet --from \"$from\" --to \"$to\" --prefix \"Trip \" --dry-run")
expect "dry run" "$out" '^beach.jpg -> Trip 1.jpg$\|^beach.jpg -> Trip 01.jpg$'
expect "dry run" "$out" '^harbour.png -> Trip [0]*2.png$'
expect "dry run" "$out" "^$(sed 's/[\\.]/\\&/g' <<<"$from")\\\\\$"
expect "dry run" "$out" '^exit=0$'
[ ! -e "$scratch/Renamed" ] || fail "the dry run made the To folder"

echo "console: a refused start says why and ends with its own exit code"
out=$(in_cmd "quillet --to \"$to\" --dry-run")
expect "no From folder" "$out" '--from DIR is required'
expect "no From folder" "$out" '^exit=2$'
out=$(in_cmd "quillet --from \"$from\" --to \"$(windows "$scratch/None/Deeper")\" --yes")
expect "missing To parent" "$out" "the To folder $(sed 's/[\\.]/\\&/g' <<<"$(windows "$scratch/None/Deeper")")\\\\ does not exist"
expect "missing To parent" "$out" '^exit=[1-9]'
# No photo metadata reader in this build: ordering by the date taken is refused, not done
# by the modification time under its name.
out=$(in_cmd "quillet --from \"$from\" --to \"$to\" --order taken --dry-run")
expect "order taken" "$out" 'cannot read the date a photo was taken'
expect "order taken" "$out" '^exit=2$'

echo "console: a run copies, and its ending and exit code are the program's"
out=$(in_cmd "quillet --from \"$from\" --to \"$to\" --prefix \"Trip \" --yes")
expect "run" "$out" '^exit=0$'
[ "$(cat "$scratch/Renamed/Trip 1.jpg" 2>/dev/null || cat "$scratch/Renamed/Trip 01.jpg")" = beach ] \
    || fail "the run made no copy of beach.jpg: $(ls -A "$scratch/Renamed")"
[ -e "$scratch/Trip/beach.jpg" ] || fail "the original went without --delete-originals"

# The scratch folder lies wherever TMPDIR is: on a machine whose /tmp is a memory file system
# of its own, Wine shows that mount point as a reparse point, which the undo must not take for
# a link on the way to the run's folders.
echo "console: the undo takes the run back, and says so"
out=$(in_cmd "quillet --undo-last-run --yes")
expect "undo" "$out" 'The last run is undone: 2 files taken back'
expect "undo" "$out" '^exit=0$'
[ -z "$(ls -A "$scratch/Renamed")" ] || fail "the undo left copies: $(ls -A "$scratch/Renamed")"
[ "$(cat "$scratch/Trip/beach.jpg")" = beach ] || fail "the undo lost beach.jpg"
echo "console: passed"
