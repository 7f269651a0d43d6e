#!/usr/bin/env bash
# Fetches Debian's source package of JUCE 8 into a cache folder outside git, with
# apt's own checksum verification and Debian's patches applied. The machine's apt
# configuration is left untouched: a private sources list and state folder are used.
set -euo pipefail

cache_dir="${1:?usage: fetch-juce.sh CACHE_DIR}"
suite="${JUCE_DEBIAN_SUITE:-trixie}"
# The version the project is built and tested with; another one is fetched only on request.
version="${JUCE_DEBIAN_VERSION:-8.0.6+ds-2}"
mkdir -p "$cache_dir"
cache_dir="$(cd "$cache_dir" && pwd)"

# The Debian version an unpacked tree was made from, from the first line of its changelog.
tree_version() {
    sed -n '1s/^juce (\([^)]*\)).*/\1/p' "$1/debian/changelog" 2>/dev/null
}

# The newest cached tree of the pinned version, by version order rather than name order.
find_cached() {
    local dir
    while IFS= read -r dir; do
        if [ -f "$dir/CMakeLists.txt" ] && [ "$(tree_version "$dir")" = "$version" ]; then
            echo "$dir"
            return 0
        fi
    done < <(find "$cache_dir" -maxdepth 1 -type d -name 'juce-8.*' | sort -V -r)
    return 1
}

if existing=$(find_cached); then
    echo "$existing"
    exit 0
fi

if ! command -v apt-get >/dev/null || ! command -v dpkg-source >/dev/null; then
    echo "error: fetching JUCE needs apt-get and dpkg-source (Debian package dpkg-dev)." >&2
    exit 1
fi

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if [ ! -f "$keyring" ]; then
    echo "error: $keyring is missing (Debian package debian-archive-keyring)." >&2
    exit 1
fi

# Use the archive address of the machine's own Debian entry, so a local mirror keeps working.
archive=$(grep -hsE '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list 2>/dev/null \
    | grep -oE 'https?://[^ ]*/debian/?' | grep -v security | head -n 1 || true)
archive="${archive:-http://deb.debian.org/debian}"

apt_dir="$cache_dir/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
cat > "$apt_dir/sources.list" <<SRC
deb-src [signed-by=$keyring] $archive $suite main
SRC

apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)

echo "Fetching Debian's source package juce $version ($suite) into $cache_dir ..." >&2
if ! apt-get "${apt_opts[@]}" update >&2; then
    echo "error: could not read the package lists of Debian $suite from $archive." >&2
    exit 1
fi
if ! (cd "$cache_dir" && apt-get "${apt_opts[@]}" source "juce=$version" >&2); then
    echo "error: Debian's source package 'juce' $version ($suite) could not be downloaded or verified;" >&2
    echo "       set JUCE_DEBIAN_VERSION to the version $suite offers to build with that one instead." >&2
    exit 1
fi

if ! found=$(find_cached); then
    echo "error: the unpacked source package holds no JUCE 8 tree of version $version." >&2
    exit 1
fi
echo "$found"
