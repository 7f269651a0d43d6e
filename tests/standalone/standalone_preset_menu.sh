#!/usr/bin/env bash
# A click on the preset box of the delivered application opens the preset menu right
# below the box: the menu of groups, not the combo box's own (empty) list. A screenshot
# of the screen with the menu open is left in the output folder. Run under an X server.
set -euo pipefail
app="${1:?usage: standalone_preset_menu.sh PATH_TO_STANDALONE [SCREENSHOT_FOLDER]}"
shots="${2:-.}"

source "$(dirname "$0")/launch.sh"

# The preset box in editor coordinates.
readonly kBoxX=67 kBoxY=26 kBoxWidth=208 kBoxHeight=24
# Nine group rows, a separator, "Save current as...", a separator and "CUSTOM PRESET".
readonly kMinimumMenuHeight=200

start_app "$app"
find_window
window_x=$X window_y=$Y

visible_windows() { xdotool search --onlyvisible --pid "$pid" '' 2>/dev/null | sort; }
before=$(visible_windows)

xdotool mousemove --window "$window" $((left + kBoxX + kBoxWidth / 2)) $((top + kBoxY + kBoxHeight / 2)) click 1

menu=""
for _ in $(seq 1 50); do
    menu=$(comm -13 <(echo "$before") <(visible_windows) | head -n 1)
    [ -n "$menu" ] && break
    sleep 0.1
done
[ -n "$menu" ] || fail "no menu window opened after the click on the preset box"
sleep 0.5
import -window root "$shots/standalone-preset-menu.png"

eval "$(xdotool getwindowgeometry --shell "$menu")"
box_left=$((window_x + left + kBoxX))
box_bottom=$((window_y + top + kBoxY + kBoxHeight))
echo "preset box from ($box_left, $((box_bottom - kBoxHeight))) to bottom $box_bottom; menu at ($X, $Y), ${WIDTH}x${HEIGHT}"

[ "$Y" -eq "$box_bottom" ] || fail "the menu's top is at $Y, not at the box's bottom edge $box_bottom"
[ "$X" -ge $((box_left - 4)) ] && [ "$X" -le $((box_left + 4)) ] || fail "the menu's left edge is at $X, not at the box's $box_left"
[ "$HEIGHT" -ge "$kMinimumMenuHeight" ] || fail "the menu is only $HEIGHT pixels high: not the preset menu"
echo "screenshot: $shots/standalone-preset-menu.png"
