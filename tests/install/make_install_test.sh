#!/usr/bin/env bash
# `make install` into a temporary home, as the user who runs the tests: everything lands in
# that home, owned by that user. As root, a home owned by someone else is refused untouched.
set -euo pipefail

source_dir="${1:?usage: make_install_test.sh SOURCE_DIR BUILD_DIR}"
build_dir="${2:?usage: make_install_test.sh SOURCE_DIR BUILD_DIR}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The real Makefile verb, without its build step (the tests run after the build) and
# without the make that may have started ctest.
install_with_home() {
    env -u PREFIX -u MAKEFLAGS -u MFLAGS -u MAKELEVEL HOME="$1" \
        make --no-print-directory -C "$source_dir" -o build -o deps BUILD_DIR="$build_dir" install
}

home="$scratch/home"
mkdir "$home"
install_with_home "$home" > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make install failed"; }

for f in ".local/bin/Kavex Torva" \
    ".vst3/Kavex Torva.vst3/Contents/x86_64-linux/Kavex Torva.so" \
    ".lv2/Kavex Torva.lv2/manifest.ttl"; do
    [ -f "$home/$f" ] || fail "missing $f"
done
[ -x "$home/.local/bin/Kavex Torva" ] || fail "the Standalone is not executable"
"$home/.local/bin/kavex-torva-render" --help > /dev/null || fail "the installed renderer does not run"

foreign=$(find "$home" ! -uid "$(id -u)")
[ -z "$foreign" ] || fail "files not owned by $(id -un): $foreign"

if [ "$(id -u)" -eq 0 ]; then
    other="$scratch/other"
    mkdir "$other"
    chown 65534:65534 "$other"
    if install_with_home "$other" > "$scratch/log" 2>&1; then
        fail "root installed into a home owned by someone else"
    fi
    grep -q "Not installing as root" "$scratch/log" || { cat "$scratch/log"; fail "no reason given for the refusal"; }
    [ -z "$(find "$other" -mindepth 1)" ] || fail "files left in the other user's home: $(find "$other" -mindepth 1)"
fi

echo "ok"
