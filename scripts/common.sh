# Shared by the set-up scripts: installs the Debian packages that are missing, sets the
# locale the tests need, and runs the test command's stages.

# Usage: install_missing pkg...
install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Installing them needs root, and sudo is not installed: run as root, or install sudo." >&2
            exit 2
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # Another package manager may hold the lock for a while (an unattended upgrade, a
    # second set-up script): wait for it rather than fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${wait[@]}" update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# clang and the sanitizer and fuzzer runtime of the same major version (libclang-rt-N-dev),
# whichever clang the release installs (14 on Debian 12, 19 on Debian 13).
install_clang_with_runtime() {
    install_missing clang
    local major
    major=$(clang --version | sed -n '1s/.*clang version \([0-9][0-9]*\).*/\1/p')
    if [ -z "$major" ]; then
        echo "cannot tell the version of clang from: $(clang --version | head -n 1)" >&2
        return 1
    fi
    install_missing "libclang-rt-$major-dev"
}

# What building the program needs, and the font its windows were laid out for.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libglib2.0-dev libacl1-dev libexiv2-dev fonts-liberation)

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# The tests name files with accents; wine turns names into bytes by the locale, so they run
# under C.UTF-8 (built into Debian's C library) whatever locale, or none, the caller has.
use_utf8_locale() {
    unset LANGUAGE LC_CTYPE LC_MESSAGES LC_COLLATE LC_NUMERIC LC_TIME LC_MONETARY
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
}

# Stages of the test command: run_stage "name" command... runs the command with its own
# errexit, records its result and time, and goes on whatever the result.
STAGE_NAMES=()
STAGE_RESULTS=()
STAGE_SECONDS=()
run_stage() {
    local name=$1
    shift
    echo
    echo "== $name"
    local start=$SECONDS status=0
    set +e
    (set -e; "$@")
    status=$?
    set -e
    STAGE_NAMES+=("$name")
    STAGE_SECONDS+=($((SECONDS - start)))
    if [ "$status" -eq 0 ]; then
        STAGE_RESULTS+=(passed)
    else
        STAGE_RESULTS+=("FAILED ($status)")
        echo "== $name: FAILED (exit $status)"
    fi
}

# Prints the table of stages; fails when any stage failed.
stage_summary() {
    local i failed=0
    echo
    echo "== stages"
    printf '%-48s %-12s %8s\n' stage result time
    for i in "${!STAGE_NAMES[@]}"; do
        printf '%-48s %-12s %7ss\n' "${STAGE_NAMES[$i]}" "${STAGE_RESULTS[$i]}" "${STAGE_SECONDS[$i]}"
        [ "${STAGE_RESULTS[$i]}" = passed ] || failed=$((failed + 1))
    done
    if [ "$failed" -ne 0 ]; then
        echo "$failed of ${#STAGE_NAMES[@]} stages failed"
        return 1
    fi
    echo "all ${#STAGE_NAMES[@]} stages passed"
}

# Lists the skipped rows that CTest logs (Testing/Temporary/LastTest.log) name, one line per
# reason with its count and the tests it came from. Reads Qt Test's "SKIP   : test::function(row) reason" lines and
# GoogleTest's "file:line: Skipped" followed by its reason.
# Usage: skipped_rows log...   (logs that do not exist are left out)
skipped_rows() {
    local logs=() log
    for log in "$@"; do
        [ -f "$log" ] && logs+=("$log")
    done
    local found=""
    if [ ${#logs[@]} -ne 0 ]; then
        found=$(cat "${logs[@]}" | tr -d '\r' | awk '
            /^[0-9]+\/[0-9]+ Test: / { test = $3; next }
            /^SKIP   : / {
                # The reason follows the row in parentheses, which may hold parentheses too.
                line = substr($0, 10); depth = 0; reason = ""
                for (i = index(line, "("); i > 0 && i <= length(line); i++) {
                    c = substr(line, i, 1)
                    if (c == "(") depth++
                    else if (c == ")" && --depth == 0) { reason = substr(line, i + 2); break }
                }
                if (reason == "") reason = "(no reason given)"
                print reason "\t" test
                next
            }
            /: Skipped$/ { want = 1; next }
            want { want = 0; reason = $0; if (reason == "") reason = "(no reason given)"; print reason "\t" test }
        ' | sort | awk -F '\t' '
            { count[$1]++; if (index(" " tests[$1] " ", " " $2 " ") == 0) tests[$1] = tests[$1] (tests[$1] == "" ? "" : " ") $2 }
            END { for (r in count) printf "%5d  %s  (%s)\n", count[r], r, tests[r] }
        ' | sort -rn)
    fi
    local total=0
    [ -n "$found" ] && total=$(awk '{ n += $1 } END { print n }' <<<"$found")
    echo
    echo "== skipped rows: $total"
    [ -n "$found" ] && echo "$found"
    return 0
}
