#!/usr/bin/env bash
# As root on a throw-away machine: builds the Debian package, installs it with apt-get,
# starts the installed program, removes the package and checks nothing is left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package_check.sh installs a package: run it as root" >&2; exit 1; }
deb=$(scripts/package.sh | tail -n 1)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L tessaro-one | while read -r f; do [ -f "$f" ] && echo "$f"; done)
version=$(tessaro-one --version)
echo "installed: $version"
[ "$version" = "tessaro-one $(dpkg-deb -f "$deb" Version)" ] || { echo "FAIL: version $version" >&2; exit 1; }
[ -x /usr/bin/tessaro-sim ] || { echo "FAIL: tessaro-sim missing" >&2; exit 1; }
for page in tessaro tessaro-sim; do
    [ -f /usr/share/man/man1/$page.1.gz ] || { echo "FAIL: manual page $page missing" >&2; exit 1; }
    [ -f /usr/share/bash-completion/completions/$page ] || { echo "FAIL: bash completion $page missing" >&2; exit 1; }
done
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge tessaro-one >/dev/null
left=$(for f in $files; do [ -e "$f" ] && echo "$f"; done; [ -d /usr/share/tessaro-one ] && echo /usr/share/tessaro-one; true)
[ -z "$left" ] || { echo "FAIL: left behind after removal: $left" >&2; exit 1; }
echo "package installs, runs and is removed cleanly"
