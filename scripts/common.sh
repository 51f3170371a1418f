# Shared by the set-up scripts: installs the Debian packages that are missing.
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
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    # Another package manager may hold the lock for a while (an unattended upgrade, a
    # second set-up script): wait for it rather than fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    $sudo apt-get "${wait[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the program needs, and the font its windows were laid out for.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libglib2.0-dev fonts-liberation)

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }
