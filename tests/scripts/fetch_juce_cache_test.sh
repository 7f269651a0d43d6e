#!/usr/bin/env bash
# Which cached JUCE tree scripts/fetch-juce.sh takes, offline: only a tree of the pinned
# Debian version counts, whatever else the cache holds; with none, it goes to fetch (here
# it cannot, since apt-get is out of reach, and must say so rather than use another tree).
set -euo pipefail

script="${1:?usage: fetch_juce_cache_test.sh FETCH_SCRIPT}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

fake_tree() { # folder, Debian version
    mkdir -p "$scratch/cache/$1/debian"
    touch "$scratch/cache/$1/CMakeLists.txt"
    echo "juce ($2) unstable; urgency=medium" > "$scratch/cache/$1/debian/changelog"
}

# A PATH with the script's tools but without apt-get, so that no test ever downloads.
mkdir "$scratch/bin"
for tool in bash env find sort sed mkdir cat grep head tail; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
run() { env PATH="$scratch/bin" "$@" bash "$script" "$scratch/cache"; }

fake_tree juce-8.0.10+ds 8.0.10+ds-1
fake_tree juce-8.0.6+ds 8.0.6+ds-2
fake_tree juce-8.0.9+ds 8.0.9+ds-3

[ "$(run)" = "$scratch/cache/juce-8.0.6+ds" ] || fail "the pinned tree was not chosen"
[ "$(run JUCE_DEBIAN_VERSION=8.0.10+ds-1)" = "$scratch/cache/juce-8.0.10+ds" ] || fail "8.0.10 was not found"

rm -rf "$scratch/cache/juce-8.0.6+ds"
if out=$(run 2> "$scratch/err"); then
    fail "a tree of another version was used: $out"
fi
grep -q "apt-get" "$scratch/err" || { cat "$scratch/err"; fail "no fetch was attempted"; }

# A tree without its changelog cannot show its version and is not trusted either.
fake_tree juce-8.0.6+ds 8.0.6+ds-2
rm "$scratch/cache/juce-8.0.6+ds/debian/changelog"
if out=$(run 2> /dev/null); then
    fail "a tree of unknown version was used: $out"
fi

echo "ok"
