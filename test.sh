#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tessaro_install_deps
tessaro_build
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300 "$@"
