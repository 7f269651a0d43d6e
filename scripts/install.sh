#!/usr/bin/env bash
# `make install`: installs the build below PREFIX and into the user's plug-in folders, and
# keeps a record of every file it wrote and every folder it made, which `make uninstall`
# or the installed `kavex-torva-uninstall` (both scripts/uninstall.sh) removes again.
#
# The record is the user's, not the build folder's, so that it outlives `make clean` and
# the checkout: $XDG_DATA_HOME/kavex-torva/install-record (~/.local/share by default) unless
# RECORD names another folder. It is merged across installs, so that installing twice, or
# into two prefixes (which share the bundles in ~/.vst3 and ~/.lv2), still removes all.
#
# The folders are found by installing into a scratch folder first (DESTDIR): whatever the
# install rules are, every folder that appears there and does not exist yet is one the real
# install is about to make.
set -euo pipefail
export LC_ALL=C # byte order: a folder sorts before everything inside it

usage="usage: install.sh BUILD_DIR PREFIX [RECORD_DIR]"
build_dir="${1:?$usage}"
prefix="${2:?$usage}"
record="${3:-}"
if [ -z "$record" ]; then
    data_home="${XDG_DATA_HOME:-}"
    # A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules ask.
    case "$data_home" in /*) ;; *) data_home="${HOME:?HOME is not set: give RECORD_DIR}/.local/share" ;; esac
    record="$data_home/kavex-torva/install-record"
fi
# Absolute, so that the installed uninstaller finds the same folder from anywhere.
record=$(realpath -m -- "$record")

stage=$(mktemp -d)
trap 'rm -rf "$stage" "$stage.log"' EXIT

if ! DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" > "$stage.log" 2>&1; then
    cat "$stage.log" >&2
    exit 1
fi

# Every folder the install or the record is about to make: those that do not exist yet.
new_folders=$({
    (cd "$stage" && find . -mindepth 1 -type d -printf '/%P\n')
    folder="$record"
    while [ "$folder" != / ] && [ "$folder" != . ]; do
        printf '%s\n' "$folder"
        folder=$(dirname -- "$folder")
    done
} | while IFS= read -r folder; do
    [ -e "$folder" ] || printf '%s\n' "$folder"
done)

cmake --install "$build_dir" --prefix "$prefix"

mkdir -p "$record"
touch "$record/files" "$record/folders"
sort -u -o "$record/files" "$record/files" "$build_dir/install_manifest.txt"
[ -z "$new_folders" ] || printf '%s\n' "$new_folders" | sort -u -o "$record/folders" "$record/folders" -
echo "Recorded the install in $record; \`make uninstall\` or kavex-torva-uninstall removes it."
