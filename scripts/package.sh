#!/usr/bin/env bash
# Builds the Debian package build/tessaro-one_<version>_<arch>.deb (install it with
# "sudo apt-get install ./build/tessaro-one_*.deb").
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
TESSARO_PACKAGES="$TESSARO_PACKAGES dpkg-dev"
tessaro_install_deps
tessaro_build
cd build
rm -f tessaro-one_*.deb
cpack -G DEB >/dev/null
ls -1 "$PWD"/tessaro-one_*.deb
