#!/usr/bin/env bash
# The delivered application starts, opens its window with the editor in it, keeps running
# with the meters animating, switches to the settings view on a click of the gear and
# quits cleanly through its own close button. Screenshots of both views are left in the
# output folder. Run under the real X server or a virtual one.
set -euo pipefail

app="${1:?usage: standalone_starts.sh PATH_TO_STANDALONE [SCREENSHOT_FOLDER]}"
shots="${2:-.}"
source "$(dirname "$0")/launch.sh"

# JUCE's DocumentWindow draws its own title bar of this height when no window manager does.
readonly kTitleBarHeight=26
# Editor coordinates of the gear's centre and of a bare spot of the settings panel.
readonly kGearX=878 kGearY=19 kPanelSpotX=450 kPanelSpotY=205

# The screenshot's pixel at editor coordinates, as "r,g,b".
pixel_at()
{
    identify -format "%[fx:int(255*p{$(($2 + left)),$(($3 + top))}.r)],%[fx:int(255*p{$(($2 + left)),$(($3 + top))}.g)],%[fx:int(255*p{$(($2 + left)),$(($3 + top))}.b)]" "$1"
}

start_app "$app"
find_window
frame_x=$((WIDTH - kEditorWidth))
frame_y=$((HEIGHT - kEditorHeight))
if [ "$frame_x" -lt 0 ] || [ "$frame_x" -gt 8 ] || [ "$frame_y" -lt 20 ] || [ "$frame_y" -gt 80 ]; then
    fail "window is ${WIDTH}x${HEIGHT}, not an ${kEditorWidth}x${kEditorHeight} editor in the standalone frame"
fi
echo "window $window of process $pid: ${WIDTH}x${HEIGHT}, editor at ($left, $top)"
expect_window_icon "$(dirname "$app")/../Resources/Icon/kavex-torva.png"

# Five seconds with the meter and the heat strip repainting on their own timers.
start_ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
sleep 5
kill -0 "$pid" 2>/dev/null || fail "the Standalone died while running"
end_ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
echo "CPU over 5 s at rest: $(((end_ticks - start_ticks) * 100 / $(getconf CLK_TCK) / 5)) % of one core"

import -window "$window" "$shots/standalone-main.png"
main_spot=$(pixel_at "$shots/standalone-main.png" $kPanelSpotX $kPanelSpotY)

xdotool mousemove --window "$window" $((left + kGearX)) $((top + kGearY)) click 1
sleep 1
import -window "$window" "$shots/standalone-settings.png"
settings_spot=$(pixel_at "$shots/standalone-settings.png" $kPanelSpotX $kPanelSpotY)

# The settings panel is a flat 0xff1b1b1d; the main view's panel is a darker gradient.
[ "$settings_spot" = "27,27,29" ] || fail "after the gear click the panel reads $settings_spot, not the settings view"
[ "$main_spot" != "$settings_spot" ] || fail "the main view already showed the settings panel"
echo "screenshots: $shots/standalone-main.png, $shots/standalone-settings.png"

# JUCE's own close button, a title-bar-high square at the top right: the application
# saves its state and quits.
xdotool mousemove --window "$window" $((WIDTH - border - kTitleBarHeight / 2)) $((border + kTitleBarHeight / 2)) click 1
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the Standalone did not quit through its close button"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the Standalone exited with status $status"
ls "$home/.config/"*.settings > /dev/null 2>&1 || fail "the Standalone quit without saving its settings"
echo "quit cleanly"
