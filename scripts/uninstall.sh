#!/usr/bin/env bash
# `make uninstall`, and `kavex-torva-uninstall` once installed (a copy of this script beside
# the programs, so that uninstalling needs neither the checkout nor its build folder):
# removes every file that `make install` recorded as written, then every folder it made,
# deepest first, unless something else has been put there since; the user's own files stay.
# The record is the user's: $XDG_DATA_HOME/kavex-torva/install-record (~/.local/share by
# default) unless RECORD_DIR names another folder.
set -euo pipefail
export LC_ALL=C # byte order: a folder sorts before everything inside it

record="${1:-}"
if [ -z "$record" ]; then
    data_home="${XDG_DATA_HOME:-}"
    # A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules ask.
    case "$data_home" in /*) ;; *) data_home="${HOME:?HOME is not set: give RECORD_DIR}/.local/share" ;; esac
    record="$data_home/kavex-torva/install-record"
fi

if [ ! -f "$record/files" ]; then
    echo "Nothing to uninstall: no install is recorded in $record."
    exit 0
fi

# Read first: the record may lie inside a folder the install made, and this script may be
# one of the files it removes (bash keeps the open file).
mapfile -t files < "$record/files"
folders=()
[ ! -f "$record/folders" ] || mapfile -t folders < <(sort -r "$record/folders")

for file in "${files[@]}"; do
    if [ -n "$file" ] && { [ -f "$file" ] || [ -L "$file" ]; }; then
        rm -f -- "$file"
        echo "Removed $file"
    fi
done

rm -f -- "$record/files" "$record/folders"
rmdir --ignore-fail-on-non-empty -- "$record" 2>/dev/null || true
for folder in "${folders[@]}"; do
    if [ -n "$folder" ] && [ -d "$folder" ] && [ ! -L "$folder" ]; then
        rmdir --ignore-fail-on-non-empty -- "$folder"
    fi
done
