#!/usr/bin/env bash
# `make package`: the Debian package kavex-torva_<version>_<arch>.deb of a Release build
# folder, written into OUT_DIR. The files are laid out in a scratch tree with the system's
# layout (programs in /usr/bin, the bundles in /usr/lib/vst3 and /usr/lib/lv2, the rest
# below /usr/share) and packed by dpkg-deb. Everything that could differ between two runs
# is fixed: modes set here, owner root, dates clamped to the build's SOURCE_DATE_EPOCH,
# gzip without names or times, entries in sorted order.
set -euo pipefail
export LC_ALL=C
umask 022

build_dir="${1:?usage: build-deb.sh BUILD_DIR OUT_DIR}"
out_dir="${2:?usage: build-deb.sh BUILD_DIR OUT_DIR}"

fail() { echo "build-deb.sh: $*" >&2; exit 1; }

# What the build folder was configured with (CMakeLists.txt writes it).
env_file="$build_dir/packaging/package.env"
[ -f "$env_file" ] || fail "$env_file is missing: configure the build folder with CMake first"
declare -A cfg
while IFS= read -r line; do
    [ -n "$line" ] && cfg["${line%%=*}"]="${line#*=}"
done < "$env_file"
[ "${cfg[build_type]}" = Release ] || fail "the package is made from a Release build, not ${cfg[build_type]}"
[ -n "${cfg[juce_debian_version]}" ] || fail "the JUCE tree the build used is not Debian's source package juce (no debian/changelog)"

version="${cfg[version]}"
src="${cfg[source_dir]}"
arch=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH="${cfg[source_date_epoch]}"

for f in "${cfg[standalone]}" "${cfg[renderer]}" "${cfg[vst3_bundle]}/Contents/x86_64-linux/Kavex Torva.so" \
    "${cfg[lv2_bundle]}/libKavex Torva.so" "${cfg[lv2_bundle]}/manifest.ttl" "${cfg[assets]}/torva-background.png" "${cfg[icon]}"; do
    [ -e "$f" ] || fail "$f is missing: build the Standalone, the plug-ins and the renderer first"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root"

# Programs and plug-in modules as Debian's own packaging strips them: the symbol tables and
# the compiler's notes go; the release build has no debug information to keep apart.
strip_program() { mkdir -p "$(dirname "$2")" && strip --remove-section=.comment --remove-section=.note -o "$2" "$1" && chmod 0755 "$2"; }
strip_module() { mkdir -p "$(dirname "$2")" && strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$2" "$1" && chmod 0644 "$2"; }
text_file() { install -D -m 0644 "$1" "$2"; }
# A symbolic link at the installed path $2 to the installed path $1, relative as Debian's
# policy wants it within /usr.
relative_link() { mkdir -p "$root$(dirname "$2")" && ln -s "$(realpath -s -m --relative-to="$(dirname "$2")" "$1")" "$root$2"; }
# One text file of the packaging folder with the build's values filled in.
fill_in() { sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$(date -u -d "@$SOURCE_DATE_EPOCH" '+%B %Y')|g" "$@"; }

share="$root/usr/share"
assets="/usr/share/kavex-torva/Assets"

# The Standalone, named as a command is, and the renderer.
strip_program "${cfg[standalone]}" "$root/usr/bin/kavex-torva"
strip_program "${cfg[renderer]}" "$root/usr/bin/kavex-torva-render"

# The artwork once, where the Standalone looks (share/kavex-torva beside its bin folder);
# the font is a link to the file of Debian's fonts-jetbrains-mono, and its licence is that
# package's own.
for f in "${cfg[assets]}"/*; do
    case "${f##*/}" in
        LibertadMono-Medium-.otf) relative_link "${cfg[body_font]}" "$assets/${f##*/}" ;;
        LibertadMono-Medium-.LICENSE.txt) ;;
        *) text_file "$f" "$root$assets/${f##*/}" ;;
    esac
done

# The bundles, each with its artwork folder a link to the one above.
vst3_dir="/usr/lib/vst3/Kavex Torva.vst3"
vst3="$root$vst3_dir"
strip_module "${cfg[vst3_bundle]}/Contents/x86_64-linux/Kavex Torva.so" "$vst3/Contents/x86_64-linux/Kavex Torva.so"
text_file "${cfg[vst3_bundle]}/Contents/Resources/moduleinfo.json" "$vst3/Contents/Resources/moduleinfo.json"
relative_link "$assets" "$vst3_dir/Contents/Resources/Assets"

lv2_dir="/usr/lib/lv2/Kavex Torva.lv2"
lv2="$root$lv2_dir"
strip_module "${cfg[lv2_bundle]}/libKavex Torva.so" "$lv2/libKavex Torva.so"
for ttl in "${cfg[lv2_bundle]}"/*.ttl; do
    text_file "$ttl" "$lv2/${ttl##*/}"
done
relative_link "$assets" "$lv2_dir/Resources/Assets"

# The desktop entry starts the command found through PATH.
mkdir -p "$share/applications"
sed 's|@KAVEX_DESKTOP_EXEC@|kavex-torva|' "$src/cmake/kavex-torva.desktop.in" > "$share/applications/kavex-torva.desktop"
text_file "${cfg[icon]}" "$share/icons/hicolor/256x256/apps/kavex-torva.png"

# AppStream: one release a changelog entry, newest first.
releases=$(dpkg-parsechangelog -l "$src/packaging/changelog" --all --format rfc822 |
    awk '/^Version: / { v = $2 } /^Timestamp: / { print v, $2 }' | while read -r v t; do
        printf '    <release version="%s" date="%s"/>\n' "$v" "$(date -u -d "@$t" +%F)"
    done)
mkdir -p "$share/metainfo"
fill_in "$src/packaging/com.kavexaudio.kavextorva.metainfo.xml.in" |
    awk -v releases="$releases" '$0 == "@RELEASES@" { print releases; next } { print }' \
        > "$share/metainfo/com.kavexaudio.kavextorva.metainfo.xml"

# Manual pages: the Standalone's by hand, the renderer's from its --help.
man1="$share/man/man1"
mkdir -p "$man1"
fill_in "$src/packaging/kavex-torva.1.in" | gzip -9n > "$man1/kavex-torva.1.gz"
help2man --no-info --no-discard-stderr --section=1 --version-string="$version" \
    --name="run the Kavex Torva saturation effect on audio files" \
    --output="$work/kavex-torva-render.1" "$root/usr/bin/kavex-torva-render"
gzip -9n < "$work/kavex-torva-render.1" > "$man1/kavex-torva-render.1.gz"

# The copyright file in Debian's machine-readable format, the licence's text taken from
# LICENSE; and the changelog.
doc="$share/doc/kavex-torva"
mkdir -p "$doc"
awk -v licence="$src/LICENSE" '
    $0 == "@AGPL_TEXT@" {
        while ((getline line < licence) > 0) print (line ~ /^[ \t]*$/ ? " ." : " " line)
        next
    }
    { print }' "$src/packaging/copyright.in" > "$doc/copyright"
gzip -9n < "$src/packaging/changelog" > "$doc/changelog.gz"

find "$root" -type d -exec chmod 0755 {} +

# The control file: the libraries the binaries link, from dpkg-shlibdeps, and those that
# JUCE opens at run time with dlopen, which no tool sees (the X11 libraries of the windows,
# JACK for the Standalone's audio).
mkdir -p "$work/debian"
printf 'Source: kavex-torva\n\nPackage: kavex-torva\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O --warnings=0 -e"$root/usr/bin/kavex-torva" -e"$root/usr/bin/kavex-torva-render" \
    -e"$vst3/Contents/x86_64-linux/Kavex Torva.so" -e"$lv2/libKavex Torva.so" 2>&1 | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || fail "dpkg-shlibdeps found no libraries"
depends="$shlibs, fonts-jetbrains-mono, libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, libxss1, libjack-jackd2-0 | libjack-0.125"

# Installed-Size as dpkg-gencontrol counts it: KiB a file, rounded up, and one for anything else.
installed_size=$(cd "$root" && find usr -printf '%y %s\n' |
    awk '$1 == "f" { n += int(($2 + 1023) / 1024); next } { n += 1 } END { print n }')

mkdir -p "$root/DEBIAN"
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@CONTACT@|${cfg[contact]}|" \
    -e "s|@INSTALLED_SIZE@|$installed_size|" -e "s/@DEPENDS@/$depends/" \
    -e "s|@JUCE_VERSION@|${cfg[juce_debian_version]}|" "$src/packaging/control.in" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out_dir"
deb="$out_dir/kavex-torva_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
echo "$deb"
