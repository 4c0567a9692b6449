# Sourced by run.sh and test.sh: installs the Debian packages the build and the tests need.
TESSARO_PACKAGES="cmake g++ make pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev \
libbenchmark-dev libmodbus-dev libmosquitto-dev mosquitto mosquitto-clients python3-pymodbus python3-serial-asyncio \
fonts-dseg fonts-liberation fonts-crosextra-carlito fontconfig socat desktop-file-utils poppler-utils"

tessaro_install_deps() {
    local missing=()
    for p in $TESSARO_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

tessaro_build() {
    # ccache, where a developer has it, lets several checkouts share compiled objects.
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build build -j2
}
