#!/usr/bin/env bash
# Runs test executables the way a fresh machine starts them.
#
#   freshmachine.sh two-file-systems <test>...
#       HOME on one file system and the temporary folder (TMPDIR) on another: a tmpfs this
#       script mounts in a mount namespace of its own (as root directly, otherwise in a user
#       namespace, giving the tests back the caller's user id), or else a writable folder
#       that already lies on another file system (/dev/shm, /tmp, /var/tmp, the runtime
#       folder). Where neither can be had it skips, saying why.
#   freshmachine.sh no-locale <test>...
#       No LANG, LANGUAGE or LC_* variable at all, as minimal systems and containers start
#       programs.
#   freshmachine.sh umask-0002 <test>...   (and umask-0022)
#       The file mode creation mask a login gives: 0002 where every user has a private group
#       (Debian 13's login), so that every folder the tests make is group-writable; 0022
#       elsewhere (Debian 12's). Under 0002 the caller's primary group must be its private
#       group (no other member, no other account's primary group), else it skips, saying why.
#
# A skip prints a line in Qt Test's form ("SKIP   : ...") for the test command's list of
# skipped rows, and ends with status 77.
set -euo pipefail

mode=${1:-}
shift || true
[ $# -ge 1 ] || { echo "usage: freshmachine.sh two-file-systems|no-locale|umask-0002|umask-0022 test..." >&2; exit 2; }

skip() {
    echo "SKIP   : freshmachine::$mode() $*"
    exit 77
}

device() { stat -c %d -- "$1"; }

# Runs every test in the environment set up so far; fails at the first that fails.
run_tests() {
    local test
    for test in "$@"; do
        echo "-- $(basename "$test")"
        QT_QPA_PLATFORM=offscreen "$test"
    done
}

case $mode in
no-locale)
    for name in $(env | sed -n 's/^\(LANG\|LANGUAGE\|LC_[A-Z_]*\)=.*/\1/p'); do
        unset "$name"
    done
    echo "no locale variables: $(env | grep -cE '^(LANG|LANGUAGE|LC_[A-Z_]*)=') set"
    run_tests "$@"
    ;;

umask-0022)
    umask 0022
    echo "umask $(umask)"
    run_tests "$@"
    ;;

umask-0002)
    user=$(id -un)
    gid=$(id -g)
    group=$(getent group "$gid") || skip "the primary group $gid of $user is in no group database"
    members=$(cut -d: -f4 <<<"$group" | tr ',' '\n' | grep -vxF -e "$user" -e '' || true)
    [ -z "$members" ] || skip "the primary group of $user is shared with $(tr '\n' ' ' <<<"$members")(no private group)"
    sharers=$(getent passwd | awk -F: -v gid="$gid" -v uid="$(id -u)" '$4 == gid && $3 != uid { print $1 }' | tr '\n' ' ')
    [ -z "$sharers" ] || skip "the primary group of $user is also that of ${sharers}(no private group)"
    umask 0002
    echo "umask $(umask) as $user, whose primary group ${group%%:*} is private"
    run_tests "$@"
    ;;

two-file-systems)
    work=$(mktemp -d "$PWD/freshmachine.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    export HOME="$work/home"
    mkdir -p "$HOME" "$work/tmp"
    chmod 0700 "$HOME"

    # The inner part: with $2 a folder on another file system than HOME, run the tests
    # with it as the temporary folder.
    if [ "${QUILLET_FRESHMACHINE_INNER:-}" = 1 ]; then
        export TMPDIR=$1
        shift
        [ "$(device "$HOME")" != "$(device "$TMPDIR")" ] || { echo "HOME and TMPDIR share a file system" >&2; exit 1; }
        echo "HOME=$HOME on $(stat -f -c %T "$HOME"), TMPDIR=$TMPDIR on $(stat -f -c %T "$TMPDIR")"
        run_tests "$@"
        exit
    fi

    self=$(readlink -f "${BASH_SOURCE[0]}")
    mounted="mount -t tmpfs -o size=512m,mode=0700 quillet-tmp \"\$0\" && exec \"\$@\""
    uid=$(id -u)
    gid=$(id -g)
    why=""
    if [ "$uid" -eq 0 ]; then
        if unshare --mount --propagation private true 2>/dev/null; then
                status=0
            QUILLET_FRESHMACHINE_INNER=1 unshare --mount --propagation private \
                sh -c "$mounted" "$work/tmp" "$self" two-file-systems "$work/tmp" "$@" || status=$?
            exit "$status"
        fi
        why="no private mount namespace here (a chroot, whose root is no mount point, or a container)"
    elif unshare --user --map-root-user --mount true 2>/dev/null; then
        # Mount as root of a user namespace, then become the caller again inside a second
        # one, so that the tests run as the ordinary user they are.
        status=0
        QUILLET_FRESHMACHINE_INNER=1 unshare --user --map-root-user --mount --propagation private \
            sh -c "$mounted" "$work/tmp" unshare --user --map-user="$uid" --map-group="$gid" \
            "$self" two-file-systems "$work/tmp" "$@" || status=$?
        exit "$status"
    else
        why="user namespaces are not available here (a chroot, a container, or a kernel setting)"
    fi
    for candidate in /dev/shm /tmp /var/tmp "${XDG_RUNTIME_DIR:-}"; do
        [ -n "$candidate" ] && [ -d "$candidate" ] && [ -w "$candidate" ] || continue
        [ "$(device "$candidate")" != "$(device "$HOME")" ] || continue
        elsewhere=$(mktemp -d "$candidate/quillet-freshmachine.XXXXXX")
        trap 'rm -rf "$work" "$elsewhere"' EXIT
        echo "no tmpfs of our own ($why); using $candidate"
        status=0
        QUILLET_FRESHMACHINE_INNER=1 "$self" two-file-systems "$elsewhere" "$@" || status=$?
        exit "$status"
    done
    skip "no second file system: $why, and no writable folder outside the file system of $work"
    ;;

*)
    echo "usage: freshmachine.sh two-file-systems|no-locale|umask-0002|umask-0022 test..." >&2
    exit 2
    ;;
esac
