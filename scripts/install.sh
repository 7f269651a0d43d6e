#!/usr/bin/env bash
# `make install`: installs the build below PREFIX and into the user's plug-in folders, and
# keeps a record (in the build folder unless told otherwise) of every file it wrote and every folder it made, which
# `make uninstall` (scripts/uninstall.sh) removes again. The folders are found by installing
# into a scratch folder first (DESTDIR): whatever the install rules are, every folder that
# appears there and does not exist yet is one the real install is about to make.
set -euo pipefail
export LC_ALL=C # byte order: a folder sorts before everything inside it

build_dir="${1:?usage: install.sh BUILD_DIR PREFIX RECORD_DIR}"
prefix="${2:?usage: install.sh BUILD_DIR PREFIX RECORD_DIR}"
record="${3:?usage: install.sh BUILD_DIR PREFIX RECORD_DIR}"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

if ! DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" > "$stage.log" 2>&1; then
    cat "$stage.log" >&2
    rm -f "$stage.log"
    exit 1
fi
rm -f "$stage.log"

new_folders=$(cd "$stage" && find . -mindepth 1 -type d -printf '/%P\n' | while IFS= read -r folder; do
    [ -e "$folder" ] || printf '%s\n' "$folder"
done)

cmake --install "$build_dir" --prefix "$prefix"

# Kept across installs, so that installing twice, or into two prefixes, still removes all.
mkdir -p "$record"
touch "$record/files" "$record/folders"
sort -u -o "$record/files" "$record/files" "$build_dir/install_manifest.txt"
[ -z "$new_folders" ] || printf '%s\n' "$new_folders" | sort -u -o "$record/folders" "$record/folders" -
