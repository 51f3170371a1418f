#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks what is inside it:
# the files a desktop needs, dependencies taken from the binary plus the design font, a
# stripped binary, the menu entry's full path, the file managers' entries for folders, the
# manual page, the shells' completions of every option, the licence, and no lintian errors (its warnings and notes are printed).
# Usage: scripts/test-package.sh [build folder, default build]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$(repo_root)
build=$(cd "${1:-$root/build}" && pwd)

out="$build/package-check"
rm -rf "$out"
mkdir -p "$out"
# Built under the umask of a system with user private groups, the most open a builder has:
# the modes checked below must not come from who built the package.
(umask 0002 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out") >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
debs=("$out"/quillet_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no package built"; exit 1; }
deb=${debs[0]}
echo "package: $deb"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in \
    ./usr/bin/quillet \
    ./usr/share/applications/org.example.Quillet.desktop \
    ./usr/share/kio/servicemenus/org.example.Quillet-rename.desktop \
    ./usr/share/nemo/actions/org.example.Quillet-rename.nemo_action \
    ./usr/share/lintian/overrides/quillet \
    ./usr/share/metainfo/org.example.Quillet.metainfo.xml \
    ./usr/share/icons/hicolor/16x16/apps/org.example.Quillet.png \
    ./usr/share/icons/hicolor/32x32/apps/org.example.Quillet.png \
    ./usr/share/icons/hicolor/48x48/apps/org.example.Quillet.png \
    ./usr/share/icons/hicolor/64x64/apps/org.example.Quillet.png \
    ./usr/share/icons/hicolor/128x128/apps/org.example.Quillet.png \
    ./usr/share/icons/hicolor/256x256/apps/org.example.Quillet.png \
    ./usr/share/icons/hicolor/scalable/apps/org.example.Quillet.svg \
    ./usr/share/man/man1/quillet.1.gz \
    ./usr/share/bash-completion/completions/quillet \
    ./usr/share/zsh/vendor-completions/_quillet \
    ./usr/share/fish/vendor_completions.d/quillet.fish \
    ./usr/share/doc/quillet/copyright \
    ./usr/share/doc/quillet/changelog.gz; do
    grep -qxF "$file" <<<"$contents" || fail "missing $file"
done
# Folders 0755, files 0644 or 0755, whatever the builder's umask.
modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ { print $1, $6 }')
[ -z "$modes" ] || fail "entries with other modes than 0755 folders and 0644 or 0755 files: $modes"
# The windows, in the module the program loads to show them.
window_module=$(grep -E '^\./usr/(lib|libexec)/([^/]+/)?quillet/quillet-window\.so$' <<<"$contents" || true)
[ -n "$window_module" ] || fail "missing the windows' module (usr/libexec/quillet/quillet-window.so)"
# Nothing of the build or the tests comes along.
unexpected=$(grep -v '/$' <<<"$contents" | grep -vE '^\./usr/(bin/quillet|(lib|libexec)/([^/]+/)?quillet/quillet-window\.so|share/(applications|kio/servicemenus|nemo/actions|lintian/overrides|metainfo|icons|man|doc/quillet|bash-completion/completions|zsh/vendor-completions|fish/vendor_completions.d)/)' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# The packages that hold the libraries the binary links, by the names this release gives
# them (Debian 13 renamed some for its 64-bit time: libqt6core6t64, libglib2.0-0t64).
expected=(fonts-liberation)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for library in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6 libglib-2.0.so.0 libc.so.6; do
    # /lib or /usr/lib, whichever path dpkg has for it.
    owner=$(dpkg-query -S "*/$multiarch/$library" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    if [ -z "$owner" ]; then
        fail "no installed package holds $library"
        continue
    fi
    expected+=("$owner")
done
echo "expected among them: ${expected[*]}"
for package in "${expected[@]}"; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "does not depend on $package"
done

tree="$out/tree"
dpkg-deb -x "$deb" "$tree"
if readelf -S "$tree/usr/bin/quillet" | grep -qE '\.(symtab|debug_info)'; then
    fail "the binary is not stripped"
fi
if [ -n "$window_module" ] && readelf -S "$tree/${window_module#./}" | grep -qE '\.(symtab|debug_info)'; then
    fail "the windows' module is not stripped"
fi
desktop="$tree/usr/share/applications/org.example.Quillet.desktop"
grep -qx 'Exec=/usr/bin/quillet %f' "$desktop" || fail "menu entry does not start /usr/bin/quillet with a folder"
grep -qx 'StartupWMClass=Quillet' "$desktop" || fail "menu entry has no StartupWMClass"
if command -v desktop-file-validate >/dev/null; then
    validation=$(desktop-file-validate "$desktop" 2>&1) || fail "menu entry is not valid: $validation"
    [ -z "$validation" ] || fail "menu entry draws remarks: $validation"
else
    fail "desktop-file-validate is missing (desktop-file-utils)"
fi
# Dolphin's service menu is no application entry (desktop-file-validate refuses its type):
# its keys are checked one by one, with the executable bit Dolphin asks of it.
python3 "$root/scripts/check-file-manager-entries.py" /usr/bin/quillet "$desktop" \
    "$tree/usr/share/kio/servicemenus/org.example.Quillet-rename.desktop" \
    "$tree/usr/share/nemo/actions/org.example.Quillet-rename.nemo_action" | sed 's/^/  /' ||
    fail "the file managers' entries are not right"
gzip -t "$tree/usr/share/man/man1/quillet.1.gz" || fail "manual page is not gzip"
manual=$(MANWIDTH=80 man -l "$tree/usr/share/man/man1/quillet.1.gz" 2>&1)
for word in 'quillet - give every file' '--help' '--version' '--print0' '--json' 'ENVIRONMENT' 'EXAMPLES' \
    'SEE ALSO'; do
    grep -qF -- "$word" <<<"$manual" || fail "manual page lacks '$word'"
done
# The shells' completions offer the options of the packaged program itself.
bash_completion="$tree/usr/share/bash-completion/completions/quillet"
if [ -f "$bash_completion" ]; then
    offered=$(bash -c 'source "$1"; COMP_WORDS=(quillet --); COMP_CWORD=1; _quillet; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$bash_completion" | sort)
    known=$("$tree/usr/bin/quillet" --help | grep -oE '^  (-[a-zA-Z], )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+' | sort)
    [ "$offered" = "$known" ] || fail "bash completes other long options than the program's: $offered"
fi
for file in "$tree/usr/share/zsh/vendor-completions/_quillet" "$tree/usr/share/fish/vendor_completions.d/quillet.fish"; do
    [ -f "$file" ] || continue
    for option in $("$tree/usr/bin/quillet" --help | grep -oE '^  (-[a-zA-Z], )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'); do
        grep -qE -- "(${option}[^a-z0-9-]|-l ${option#--}( |$))" "$file" || fail "$(basename "$file") does not complete $option"
    done
done
head -1 "$tree/usr/share/doc/quillet/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in Debian's machine-readable format"
grep -q '^License: GPL-3+' "$tree/usr/share/doc/quillet/copyright" || fail "copyright names no GPL-3+"

echo "lintian (errors fail the check; warnings and notes are listed):"
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$out/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$out/lintian.log" | sed 's/^/  /' || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the package failed"
    exit 1
fi
echo "package checks passed"
