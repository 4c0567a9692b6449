#!/usr/bin/env bash
# Installs what is missing, builds and starts the program on the built-in simulator:
#   ./run.sh [opt|coil|pyr|spot] [program arguments, e.g. /EXPRT]
# The demo keeps its settings in build/demo/<family>/; the user's own settings are never touched.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tessaro_install_deps
tessaro_build
family=opt
case "${1:-}" in
    opt|coil|pyr|spot) family=$1; shift ;;
esac
export XDG_CONFIG_HOME="$PWD/build/demo/$family"
ini="$XDG_CONFIG_HOME/tessaro-one.ini"
mkdir -p "$XDG_CONFIG_HOME"
[ -f "$ini" ] || printf '[DEFAULT]\r\n' > "$ini"
# The simulated sensor answers at address 1 on port SIM-<FAMILY>; set both on every start so
# an address changed during the demo does not break the next one.
set_key() {
    if grep -q "^$1=" "$ini"; then
        sed -i "s|^$1=.*|$1=$2\r|" "$ini"
    else
        sed -i "s|^\[DEFAULT\]\r\?$|&\n$1=$2\r|" "$ini"
    fi
}
set_key COMPORT1_PORT "SIM-${family^^}"
set_key COMPORT1_ID 1
exec build/bin/tessaro-one "$@"
