#!/usr/bin/env bash
# The Debian package, made twice from the build folder by the script `make package` runs,
# and checked without installing it: both runs give the same files; lintian finds no error;
# the metadata, desktop entry and manual pages are valid; unpacked into a scratch root, it
# holds exactly the system layout, nothing of the build machine's paths, stripped binaries
# stamped with the build's date; the plug-ins load from there through lilv and through the
# host test program, the renderer runs and the Standalone shows its artwork. Nothing is
# written outside a scratch folder. Screenshots land in the build folder.
set -euo pipefail

source_dir="${1:?usage: package_test.sh SOURCE_DIR BUILD_DIR HOST_TESTS}"
build_dir="${2:?usage: package_test.sh SOURCE_DIR BUILD_DIR HOST_TESTS}"
host_tests="${3:?usage: package_test.sh SOURCE_DIR BUILD_DIR HOST_TESTS}"
# A display of its own, and the Standalone's launcher (the app gets a scratch home of its own).
source "$(dirname "$0")/../standalone/launch.sh"
source "$(dirname "$0")/../standalone/artwork.sh"
export LC_ALL=C

scratch=$(mktemp -d)
trap 'cleanup; rm -rf "$scratch"' EXIT
# The tools' own caches and temporary files stay in the scratch folder too.
mkdir -p "$scratch/home" "$scratch/tmp"
export HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/.cache" TMPDIR="$scratch/tmp"

declare -A cfg
while IFS= read -r line; do
    [ -n "$line" ] && cfg["${line%%=*}"]="${line#*=}"
done < "$build_dir/packaging/package.env"
epoch="${cfg[source_date_epoch]}"
started=$SECONDS
step() { echo "--- $* ($((SECONDS - started)) s)"; }

step "two packages from the same build folder"
deb_a=$("$source_dir/scripts/build-deb.sh" "$build_dir" "$scratch/a")
deb_b=$("$source_dir/scripts/build-deb.sh" "$build_dir" "$scratch/b")
[ "$(basename "$deb_a")" = "kavex-torva_${cfg[version]}_$(dpkg --print-architecture).deb" ] || fail "the package is named $(basename "$deb_a")"
dpkg-deb -c "$deb_a" > "$scratch/contents-a"
dpkg-deb -c "$deb_b" > "$scratch/contents-b"
diff "$scratch/contents-a" "$scratch/contents-b" || fail "the two packages list different entries"
for x in a b; do
    dpkg-deb -R "$scratch/$x/"*.deb "$scratch/tree-$x"
    (cd "$scratch/tree-$x" && find . -type f -print0 | sort -z | xargs -0 sha256sum) > "$scratch/hashes-$x"
done
diff "$scratch/hashes-a" "$scratch/hashes-b" || fail "the two packages hold files that differ"
cmp -s "$deb_a" "$deb_b" || fail "the two .deb files differ, though every entry and file is the same"

step "the layout"
# Mode, owner and path (and a link's target) of every entry.
sed -E 's/^(\S+) (\S+) +[0-9]+ \S+ \S+ (.*)$/\1 \2 \3/' "$scratch/contents-a" > "$scratch/layout"
diff "$(dirname "$0")/expected-contents.txt" "$scratch/layout" || fail "the package's entries are not the expected layout (< expected, > packaged)"
# Every entry dated the build's date.
dated=$(awk '{ print $4 " " $5 }' "$scratch/contents-a" | sort -u)
[ "$dated" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')" ] || fail "entries are dated $dated, not the build's SOURCE_DATE_EPOCH $epoch"

step "the control file"
field() { dpkg-deb -f "$deb_a" "$1"; }
[ "$(field Package)" = kavex-torva ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -SVersion)" ] || fail "Version: $(field Version)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "${cfg[contact]}" ] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
# From the binaries (ALSA is linked, curl for the update check) and by hand (what JUCE opens
# with dlopen, and the font's package).
for package in libc6 libasound2 libcurl3-gnutls libfreetype6 fonts-jetbrains-mono libx11-6 libxext6 libxcursor1 \
    libxinerama1 libxrender1 libxrandr2 libxss1 libjack-jackd2-0; do
    grep -Eq "(^|[ ,|])$package( |,|$)" <<< "$depends" || fail "Depends names no $package"
done

step "lintian"
lintian --fail-on error --info --tag-display-limit 0 "$deb_a" 2>&1 | tee "$scratch/lintian" ||
    fail "lintian reports errors"
grep -q '^E: ' "$scratch/lintian" && fail "lintian reports errors"

root="$scratch/root"
dpkg-deb -x "$deb_a" "$root"

step "metadata, desktop entry and manual pages"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.kavexaudio.kavextorva.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo file"
entry="$root/usr/share/applications/kavex-torva.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=kavex-torva' "$entry" || fail "the entry's Exec is not the command kavex-torva: $(grep ^Exec "$entry")"
grep -qx 'Name=Kavex Torva' "$entry" || fail "the entry is not named Kavex Torva"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    MANWIDTH=80 man --warnings -l "$page" > "$scratch/$name.txt" 2> "$scratch/$name.warnings" || fail "man cannot render $page"
    [ ! -s "$scratch/$name.warnings" ] || { cat "$scratch/$name.warnings"; fail "man warns about $page"; }
    grep -q "^NAME" "$scratch/$name.txt" && grep -q "^ *$name " "$scratch/$name.txt" ||
        fail "the page of $name renders without its name: $(head -5 "$scratch/$name.txt")"
done
grep -q -- '--preset NAME' "$scratch/kavex-torva-render.txt" || fail "the renderer's page lists no options"

step "no build path, stripped, stamped with the build's date"
found=$(grep -rlF -e "$source_dir" -e "$build_dir" "$root" || true)
[ -z "$found" ] || fail "files hold a path of the build machine: $found"
stamp_date=$(date -u -d "@$epoch" '+%b %e %Y') stamp_time=$(date -u -d "@$epoch" '+%T')
while IFS= read -r -d '' binary; do
    file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped: $(file -b "$binary")"
    strings -a "$binary" > "$scratch/strings"
    grep -qx "$stamp_date" "$scratch/strings" && grep -qx "$stamp_time" "$scratch/strings" ||
        fail "$binary is not stamped $stamp_date $stamp_time (SOURCE_DATE_EPOCH $epoch): $(grep -E '^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$' "$scratch/strings" | head -1)"
done < <(find "$root" -type f \( -path '*/bin/*' -o -name '*.so' \) -print0)

step "what the build made at run time, made again from the packaged files"
"${cfg[asset_renderer]}" "$scratch/assets" "$scratch/icon" > /dev/null
for f in "$scratch/assets"/*; do
    cmp "$f" "$root/usr/share/kavex-torva/Assets/${f##*/}" || fail "the artwork renders differently: ${f##*/}"
done
cmp "$scratch/icon/kavex-torva.png" "$root/usr/share/icons/hicolor/256x256/apps/kavex-torva.png" || fail "the icon renders differently"
mkdir "$scratch/lv2"
cp "$root/usr/lib/lv2/Kavex Torva.lv2/libKavex Torva.so" "$scratch/lv2/"
"${cfg[lv2_helper]}" "$scratch/lv2/libKavex Torva.so" > /dev/null
for ttl in "$scratch/lv2/"*.ttl; do
    cmp "$ttl" "$root/usr/lib/lv2/Kavex Torva.lv2/${ttl##*/}" || fail "the LV2 description differs when made again: ${ttl##*/}"
done
"${cfg[vst3_helper]}" -create -version "${cfg[version]}" -path "$root/usr/lib/vst3/Kavex Torva.vst3" \
    -output "$scratch/moduleinfo.json" > /dev/null
cmp "$scratch/moduleinfo.json" "$root/usr/lib/vst3/Kavex Torva.vst3/Contents/Resources/moduleinfo.json" ||
    fail "the VST3 module information differs when made again"

step "the font is the file of Debian's fonts-jetbrains-mono"
font_link="$root/usr/share/kavex-torva/Assets/LibertadMono-Medium-.otf"
font="/usr/share/$(realpath -m --relative-to="$root/usr/share" "$(dirname "$font_link")/$(readlink "$font_link")")"
dpkg -S "$font" | grep -q '^fonts-jetbrains-mono: ' || fail "the font links to $font, not a file of fonts-jetbrains-mono"
# The scratch root gets the package this one depends on, as an install would.
mkdir -p "$root$(dirname "$(dirname "$font")")"
ln -s "$(dirname "$font")" "$root$(dirname "$font")"
[ -f "$font_link" ] || fail "the font link is broken in the scratch root"

step "the plug-ins from the scratch root"
uris=$(LV2_PATH="$root/usr/lib/lv2" lv2ls)
[ "$uris" = "${cfg[lv2_uri]}" ] || fail "lv2ls with LV2_PATH at the scratch root lists: $uris"
mkdir "$scratch/host-home"
HOME="$scratch/host-home" LV2_PATH="$root/usr/lib/lv2" "$host_tests" --gtest_brief=1 \
    --vst3="$root/usr/lib/vst3/Kavex Torva.vst3" --lv2="$root/usr/lib/lv2/Kavex Torva.lv2" 2>&1 | tee "$scratch/host-tests" ||
    fail "the host tests fail on the packaged bundles"
for bundle in "VST3 bundle: $root/usr/lib/vst3/Kavex Torva.vst3" "LV2 bundle: $root/usr/lib/lv2/Kavex Torva.lv2"; do
    grep -qxF "$bundle" "$scratch/host-tests" || fail "the host tests did not take the packaged bundle: no \"$bundle\""
done

step "the renderer and the Standalone from the scratch root"
"$root/usr/bin/kavex-torva-render" --help > "$scratch/render-help" || fail "the packaged renderer's --help fails"
grep -q '^Usage: kavex-torva-render' "$scratch/render-help" || fail "the packaged renderer's --help: $(head -1 "$scratch/render-help")"
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
start_app "$root/usr/bin/kavex-torva"
cd - > /dev/null
find_window
import -window "$window" "$build_dir/packaged-standalone.png"
expect_artwork "$build_dir/packaged-standalone.png" "$left" "$top" "the packaged Standalone"

step "ok"
