#!/usr/bin/env bash
# The Windows package under Wine: the zip holds the program, its console twin, licence and
# readme; the installer, run silently (/S) as a user does from a script, puts them into the
# user's programs folder with a Start-menu entry, Explorer's "Rename with Quillet…" entry
# for folders (which passes the folder as the program's From argument) and an uninstaller;
# the installed program starts; the uninstaller, also silent, takes all of it away again.
#
# Usage: installer.sh BUILD_FOLDER     (needs WINEPREFIX)
set -euo pipefail
build=$(cd "$1" && pwd)
: "${WINEPREFIX:?}"
fail() {
    echo "installer: FAILED: $*"
    exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip="$build/quillet-$version-windows.zip"
setup="$build/quillet-$version-setup.exe"
[ -f "$zip" ] || fail "no zip ($zip)"
[ -f "$setup" ] || fail "no installer ($setup)"

echo "installer: the zip"
listing=$(unzip -Z1 "$zip")
for file in quillet.exe quillet.com LICENSE.txt README.txt; do
    grep -qx "Quillet-$version/$file" <<<"$listing" || fail "the zip has no $file"
done
[ "$(wc -l <<<"$listing")" -eq 5 ] || fail "the zip holds more than the program: $listing"

user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
folder="$home/AppData/Local/Programs/Quillet"
start_menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillet.lnk"
user_reg="$WINEPREFIX/user.reg"
# user.reg's section of a key: its lines up to the next section.
reg_section() {
    awk -v want="[$1]" 'index($0, want) == 1 { inside = 1; next } /^\[/ { inside = 0 } inside' "$user_reg"
}

echo "installer: silent install (/S)"
wine "$setup" /S
wineserver -w
for file in quillet.exe quillet.com LICENSE.txt README.txt uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$file is not installed in $folder"
done
cmp -s "$folder/quillet.exe" "$build/windows-package/Quillet-$version/quillet.exe" || fail "the installed quillet.exe is not the packed one"
[ -f "$start_menu" ] || fail "no Start-menu entry ($start_menu)"
menu=$(reg_section 'Software\\\\Classes\\\\Directory\\\\shell\\\\Quillet')
grep -q '^@="Rename with Quillet\\x2026"' <<<"$menu" || fail "Explorer's folder entry is not named Rename with Quillet…: $menu"
command=$(reg_section 'Software\\\\Classes\\\\Directory\\\\shell\\\\Quillet\\\\command')
grep -qF '@="\"C:\\users\\'"$user"'\\AppData\\Local\\Programs\\Quillet\\quillet.exe\" \"%1\""' <<<"$command" \
    || fail "Explorer's folder entry does not pass the folder to quillet.exe: $command"
uninstall=$(reg_section 'Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Quillet')
grep -q '^"DisplayName"="Quillet"' <<<"$uninstall" || fail "no entry among the installed programs"
grep -q '^"UninstallString"=' <<<"$uninstall" || fail "the installed programs' entry names no uninstaller"

echo "installer: the installed program starts"
out=$(wine "$folder/quillet.com" --version 2>&1 | tr -d '\r' || true)
[ "$out" = "quillet $version" ] || fail "the installed program said: $out"

echo "installer: silent uninstall (/S)"
wine "$folder/uninstall.exe" /S
wineserver -w
# The uninstaller runs from a copy of itself, which goes on after the first one has ended.
for _ in $(seq 100); do
    [ -e "$folder" ] || break
    sleep 0.2
done
[ ! -e "$folder" ] || fail "the program's folder is still there: $(ls -A "$folder")"
[ ! -e "$start_menu" ] || fail "the Start-menu entry is still there"
[ -z "$(reg_section 'Software\\\\Classes\\\\Directory\\\\shell\\\\Quillet')" ] || fail "Explorer's folder entry is still there"
[ -z "$(reg_section 'Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Quillet')" ] \
    || fail "the installed programs' entry is still there"
echo "installer: passed"
