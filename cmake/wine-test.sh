#!/bin/sh
# Runs a cross-built test under wine for CTest. Qt Test's own output does not come through
# a pipe under wine, so a Qt Test executable writes its log to a file, which is printed
# here; a GoogleTest one (given --gtest_* options) writes to the standard output as usual.
# The test's exit status is the wrapper's.
program=$1
shift
wine=${QUILLET_WINE:-wine}
case " $* " in
    *" --gtest"*|*" -o "*) exec "$wine" "$program" "$@" ;;
esac
log=$(mktemp "${TMPDIR:-/tmp}/quillet-qtest.XXXXXX")
"$wine" "$program" "$@" -o "$log,txt"
status=$?
tr -d '\r' <"$log"
rm -f "$log"
exit "$status"
