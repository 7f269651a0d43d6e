#!/usr/bin/env bash
# `make install` into a temporary home (the prefix is its ~/.local), as the user who runs the
# tests: everything lands in that home, owned by that user; the Standalone started by its
# lower-case name through PATH from another folder draws its artwork and carries the icon
# and the window class the desktop entry names, and the plug-ins loaded from their installed
# folders draw theirs; the desktop entry is valid; `make uninstall` without the build folder
# (as after `make clean`) leaves the home as it was. As root, a home owned by someone else
# is refused untouched. Screenshots land in the build folder.
set -euo pipefail

source_dir="${1:?usage: make_install_test.sh SOURCE_DIR BUILD_DIR PLUGIN_EDITOR_PROBE}"
build_dir="${2:?usage: make_install_test.sh SOURCE_DIR BUILD_DIR PLUGIN_EDITOR_PROBE}"
probe="${3:?usage: make_install_test.sh SOURCE_DIR BUILD_DIR PLUGIN_EDITOR_PROBE}"
# A display of its own, and the Standalone's launcher (the app gets a scratch home of its own).
source "$(dirname "$0")/../standalone/launch.sh"
source "$(dirname "$0")/../standalone/artwork.sh"

scratch=$(mktemp -d)
probe_pid=""
trap 'cleanup; [ -z "$probe_pid" ] || kill "$probe_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# The real Makefile verbs, without the build step (the tests run after the build) and
# without the make that may have started ctest; the record of what was installed is the
# temporary home's own, as it is a user's.
make_verb() {
    local verb="$1" user_home="$2" build="${3:-$build_dir}"
    env -u PREFIX -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u INSTALL_RECORD -u XDG_DATA_HOME HOME="$user_home" \
        make --no-print-directory -C "$source_dir" -o install-targets -o deps BUILD_DIR="$build" "$verb"
}

# Every path below the home with its type and mode, for comparing before and after.
listing() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort); }

# Without a network of its own where the system allows one, so no update check leaves.
offline=()
if unshare --net true 2>/dev/null; then
    offline=(unshare --net)
elif unshare --map-root-user --net true 2>/dev/null; then
    offline=(unshare --map-root-user --net)
fi

# Loads an installed bundle in the probe host and screenshots its editor at the screen's top
# left. An LV2 editor hosted this way now and then stays black for good (about one start in
# five here; the cause is not known), so up to three starts count.
expect_plugin_artwork() {
    local format="$1" bundle="$2" shot="$build_dir/installed-$3.png"
    for _ in 1 2 3; do
        HOME="$home" "${offline[@]}" "$probe" "$format" "$bundle" > "$scratch/probe.log" 2>&1 &
        probe_pid=$!
        for _ in $(seq 1 150); do
            grep -q '^shown' "$scratch/probe.log" && break
            kill -0 "$probe_pid" 2>/dev/null || { cat "$scratch/probe.log" >&2; fail "the probe could not show the $format editor"; }
            sleep 0.1
        done
        grep -q '^shown 890x260' "$scratch/probe.log" || { cat "$scratch/probe.log" >&2; fail "no 890x260 $format editor shown"; }
        local drawn=no
        for _ in $(seq 1 10); do
            sleep 0.5
            import -window root -crop 890x260+0+0 +repage "$shot"
            if shows_artwork "$shot" 0 0; then
                drawn=yes
                break
            fi
        done
        kill "$probe_pid" 2>/dev/null || true
        wait "$probe_pid" 2>/dev/null || true
        probe_pid=""
        [ "$drawn" = no ] || break
    done
    expect_artwork "$shot" 0 0 "the installed $format"
}

user_home="$scratch/home"
# A home in use: a program and a menu entry of the user's own are already there.
mkdir -p "$user_home/.local/bin" "$user_home/.local/share/applications"
echo '#!/bin/sh' > "$user_home/.local/bin/other-tool"
chmod 755 "$user_home/.local/bin/other-tool"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other-tool\n' > "$user_home/.local/share/applications/other.desktop"
listing "$user_home" > "$scratch/before"

make_verb install "$user_home" > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make install failed"; }

for f in ".local/bin/Kavex Torva" ".local/bin/kavex-torva-uninstall" \
    ".local/share/kavex-torva/Assets/torva-background.png" \
    ".local/share/kavex-torva/Assets/kavex_torva.svg" \
    ".local/share/applications/kavex-torva.desktop" \
    ".local/share/icons/hicolor/256x256/apps/kavex-torva.png" \
    ".vst3/Kavex Torva.vst3/Contents/x86_64-linux/Kavex Torva.so" \
    ".lv2/Kavex Torva.lv2/manifest.ttl"; do
    [ -f "$user_home/$f" ] || fail "missing $f"
done
[ -x "$user_home/.local/bin/Kavex Torva" ] || fail "the Standalone is not executable"
[ "$(readlink "$user_home/.local/bin/kavex-torva")" = "Kavex Torva" ] ||
    fail "kavex-torva is not a link to \"Kavex Torva\" beside it"
[ -f "$user_home/.local/share/kavex-torva/install-record/files" ] || fail "no install record in the user's data folder"
[ ! -e "$user_home/.local/Resources" ] || fail "artwork left in ~/.local/Resources"
identify -format '%wx%h' "$user_home/.local/share/icons/hicolor/256x256/apps/kavex-torva.png" | grep -qx 256x256 ||
    fail "the icon is not 256x256"
"$user_home/.local/bin/kavex-torva-render" --help > /dev/null || fail "the installed renderer does not run"

foreign=$(find "$user_home" ! -uid "$(id -u)")
[ -z "$foreign" ] || fail "files not owned by $(id -un): $foreign"

entry="$user_home/.local/share/applications/kavex-torva.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
grep -qx "Exec=\"$user_home/.local/bin/Kavex Torva\"" "$entry" || fail "the entry's Exec is not the quoted program: $(grep ^Exec "$entry")"
grep -qx 'Name=Kavex Torva' "$entry" || fail "the entry is not named Kavex Torva"
grep -qx 'Categories=AudioVideo;Audio;' "$entry" || fail "the entry's categories: $(grep ^Categories "$entry")"
window_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$window_class" ] || fail "the entry names no window class"

# By its lower-case name through PATH, from a folder with no artwork in it.
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
PATH="$user_home/.local/bin:$PATH" start_app kavex-torva
cd - > /dev/null
find_window
expect_window_icon "$user_home/.local/share/icons/hicolor/256x256/apps/kavex-torva.png"
xprop -id "$window" WM_CLASS | grep -qF "= \"$window_class\", \"$window_class\"" ||
    fail "the window's class is not the entry's \"$window_class\": $(xprop -id "$window" WM_CLASS)"
import -window "$window" "$build_dir/installed-standalone.png"
expect_artwork "$build_dir/installed-standalone.png" "$left" "$top" "the installed Standalone started through PATH"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

expect_plugin_artwork VST3 "$user_home/.vst3/Kavex Torva.vst3" vst3
expect_plugin_artwork LV2 "$user_home/.lv2/Kavex Torva.lv2" lv2

# With no build folder, as after `make clean`.
make_verb uninstall "$user_home" "$scratch/cleaned-build" > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make uninstall failed"; }
listing "$user_home" > "$scratch/after"
diff "$scratch/before" "$scratch/after" || fail "make uninstall did not leave the home as it was before the install"

if [ "$(id -u)" -eq 0 ]; then
    other="$scratch/other"
    mkdir "$other"
    chown 65534:65534 "$other"
    if make_verb install "$other" > "$scratch/log" 2>&1; then
        fail "root installed into a home owned by someone else"
    fi
    grep -q "Not installing as root" "$scratch/log" || { cat "$scratch/log"; fail "no reason given for the refusal"; }
    [ -z "$(find "$other" -mindepth 1)" ] || fail "files left in the other user's home: $(find "$other" -mindepth 1)"
fi

echo "ok"
