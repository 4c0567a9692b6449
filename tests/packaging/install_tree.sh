#!/usr/bin/env bash
# Installs the build into a fresh DESTDIR and checks what a package would carry:
#   install_tree.sh <build folder>
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
for f in usr/bin/tessaro-one usr/bin/tessaro-sim \
         usr/share/applications/tessaro-one.desktop \
         usr/share/icons/hicolor/scalable/apps/tessaro-one.svg; do
    [ -f "$dest/$f" ] || fail "missing $f"
done
for s in 16 22 24 32 48 64 128 256; do
    png="$dest/usr/share/icons/hicolor/${s}x${s}/apps/tessaro-one.png"
    [ -f "$png" ] || fail "missing icon ${s}x${s}"
    # PNG width and height are big-endian words at bytes 16..23.
    dims=$(od -An --endian=big -tu4 -j16 -N8 "$png" | tr -s ' ')
    [ "$dims" = " $s $s" ] || fail "icon ${s}x${s} has size$dims"
done
[ -x "$dest/usr/bin/tessaro-one" ] || fail "tessaro-one not executable"
if [ -x "$build/bin/tessaro" ]; then [ -x "$dest/usr/bin/tessaro" ] || fail "missing usr/bin/tessaro"; fi
# Manual pages that render without warnings, and a completion that completes.
for page in tessaro tessaro-sim; do
    gz="$dest/usr/share/man/man1/$page.1.gz"
    [ -f "$gz" ] || fail "missing manual page $page.1.gz"
    if command -v groff >/dev/null; then
        warnings=$(zcat "$gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fail "manual page $page: $warnings"
    fi
    [ -f "$dest/usr/share/bash-completion/completions/$page" ] || fail "missing bash completion for $page"
done
completions=$(bash -c '
    source "$1"
    COMP_WORDS=(tessaro wa); COMP_CWORD=1; _tessaro; echo "${COMPREPLY[*]}"
    COMP_WORDS=(tessaro watch --port SIM-S); COMP_CWORD=3; _tessaro; echo "${COMPREPLY[*]}"
    COMP_WORDS=(tessaro watch --form); COMP_CWORD=2; _tessaro; echo "${COMPREPLY[*]}"
    COMP_WORDS=(tessaro-sim --device s); COMP_CWORD=2; _tessaro_sim; echo "${COMPREPLY[*]}"
' _ "$dest/usr/share/bash-completion/completions/tessaro")
[ "$completions" = $'watch\nSIM-SPOT\n--format\nspot@' ] || fail "bash completion gave: $completions"
# Nothing of the build or the tests lands in the tree.
extra=$(cd "$dest" && find . -type f | grep -v -E '^\./usr/(bin/tessaro(-one|-sim)?|share/(applications|icons|tessaro-one|bash-completion/completions)/|share/man/man1/tessaro(-sim)?\.1\.gz$)' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$dest/usr/share/applications/tessaro-one.desktop" || fail "desktop entry invalid"
fi
version=$("$dest/usr/bin/tessaro-one" --version)
[[ "$version" =~ ^tessaro-one\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version output: $version"
# The installed program looks for its data after its own folder in ../share/tessaro-one.
[ -d "$dest/usr/share/tessaro-one" ] || fail "missing data folder"
echo "install tree ok: $version"
