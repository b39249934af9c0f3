# Shared by run.sh and test.sh: install the Debian packages that are missing.
VM_PACKAGES="qt6-base-dev qt6-serialport-dev libasio-dev libxml2-dev libxslt1-dev zlib1g-dev
nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev ninja-build cmake clang lld g++ ccache
poppler-utils tftp-hpa tftpd-hpa adwaita-icon-theme xvfb x11-utils"

vm_install_packages() {
    local missing=()
    for p in $VM_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            SUDO=sudo
        else
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root: apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    ${SUDO:-} apt-get update -qq >/dev/null
    # tftpd-hpa must not start a system service; tests start their own peers.
    ${SUDO:-} apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || {
        echo "apt-get install failed" >&2
        exit 1
    }
    if command -v systemctl >/dev/null 2>&1; then
        ${SUDO:-} systemctl disable --now tftpd-hpa >/dev/null 2>&1 || true
    fi
}

vm_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 2)
    echo "$n"
}
