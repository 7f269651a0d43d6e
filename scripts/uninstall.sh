#!/usr/bin/env bash
# `make uninstall`: removes every file `make install` recorded in RECORD_DIR as written, then
# every folder it made, deepest first, unless something else has been put there since.
set -euo pipefail
export LC_ALL=C # byte order: a folder sorts before everything inside it

record="${1:?usage: uninstall.sh RECORD_DIR}"

if [ ! -f "$record/files" ]; then
    echo "Nothing to uninstall: no install is recorded in $record."
    exit 0
fi

while IFS= read -r file; do
    if [ -n "$file" ] && { [ -f "$file" ] || [ -L "$file" ]; }; then
        rm -f -- "$file"
        echo "Removed $file"
    fi
done < "$record/files"

sort -r "$record/folders" | while IFS= read -r folder; do
    if [ -n "$folder" ] && [ -d "$folder" ]; then
        rmdir --ignore-fail-on-non-empty -- "$folder"
    fi
done

rm -rf -- "$record"
