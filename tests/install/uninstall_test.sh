#!/usr/bin/env bash
# Uninstalling as a user does it, into temporary homes: installed into two prefixes, then a
# plug-in of the user's own put into ~/.lv2 and a file of the user's into a folder the
# install made; the installed `kavex-torva-uninstall`, run from a folder outside any
# checkout, removes both prefixes' files and the shared bundles, keeps the user's files and
# their folders, and says so when run again. With XDG_DATA_HOME set the record lives there,
# and `make uninstall` with no build folder (as after `make clean`) finds it.
set -euo pipefail

source_dir="${1:?usage: uninstall_test.sh SOURCE_DIR BUILD_DIR}"
build_dir="${2:?usage: uninstall_test.sh SOURCE_DIR BUILD_DIR}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "error: $*" >&2; exit 1; }

# The real Makefile verbs as the make_install test runs them: no build step, no outer make.
make_verb() {
    local verb="$1" user_home="$2" build="$3"
    shift 3
    env -u PREFIX -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u INSTALL_RECORD -u XDG_DATA_HOME HOME="$user_home" "$@" \
        make --no-print-directory -C "$source_dir" -o install-targets -o deps BUILD_DIR="$build" "$verb" > "$scratch/log" 2>&1 ||
        { cat "$scratch/log" >&2; fail "make $verb failed"; }
}
listing() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort); }

# A home in use: a program of the user's in ~/.local/bin.
home="$scratch/home"
mkdir -p "$home/.local/bin"
echo '#!/bin/sh' > "$home/.local/bin/other-tool"
listing "$home" > "$scratch/before"

make_verb install "$home" "$build_dir"
make_verb install "$home" "$build_dir" PREFIX="$home/opt/kavex"
record="$home/.local/share/kavex-torva/install-record"
for f in "$home/.local/bin/Kavex Torva" "$home/opt/kavex/bin/Kavex Torva" "$home/opt/kavex/bin/kavex-torva"; do
    grep -qxF "$f" "$record/files" || fail "$f is not in the record $record/files"
done

# The user's own: a plug-in in the ~/.lv2 the install made, a file in the bundle's folder.
mkdir "$home/.lv2/Mine.lv2"
echo '# a plug-in of the user' > "$home/.lv2/Mine.lv2/manifest.ttl"
echo 'notes' > "$home/.local/share/kavex-torva/my-notes.txt"

mkdir "$scratch/nowhere"
(cd "$scratch/nowhere" && env -u XDG_DATA_HOME HOME="$home" PATH=/usr/bin:/bin "$home/opt/kavex/bin/kavex-torva-uninstall") > "$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; fail "kavex-torva-uninstall failed"; }

{
    cat "$scratch/before"
    printf '%s\n' "d 755 ./.local/share" "d 755 ./.local/share/kavex-torva" "f 644 ./.local/share/kavex-torva/my-notes.txt" \
        "d 755 ./.lv2" "d 755 ./.lv2/Mine.lv2" "f 644 ./.lv2/Mine.lv2/manifest.ttl"
} | LC_ALL=C sort > "$scratch/expected"
listing "$home" > "$scratch/after"
diff "$scratch/expected" "$scratch/after" || fail "uninstall did not leave the home as it was, with the user's own files"

(cd "$scratch/nowhere" && env -u XDG_DATA_HOME HOME="$home" "$source_dir/scripts/uninstall.sh") > "$scratch/log" 2>&1 ||
    fail "a second uninstall failed"
grep -q "^Nothing to uninstall" "$scratch/log" || fail "a second uninstall says: $(cat "$scratch/log")"

# The record below XDG_DATA_HOME, found there by `make uninstall` without a build folder.
home2="$scratch/home2"
mkdir "$home2"
listing "$home2" > "$scratch/before2"
make_verb install "$home2" "$build_dir" XDG_DATA_HOME="$home2/data"
[ -f "$home2/data/kavex-torva/install-record/files" ] || fail "no record below XDG_DATA_HOME"
[ ! -e "$home2/.local/share/kavex-torva/install-record" ] || fail "a record in ~/.local/share despite XDG_DATA_HOME"
make_verb uninstall "$home2" "$scratch/cleaned-build" XDG_DATA_HOME="$home2/data"
listing "$home2" > "$scratch/after2"
diff "$scratch/before2" "$scratch/after2" || fail "make uninstall without the build folder did not leave the home as it was"
echo "ok"
