#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tessaro_install_deps
tessaro_build
exec build/bin/tessaro-one "$@"
