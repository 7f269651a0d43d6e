# Shared by the Standalone tests (sourced, not run): a display and a home of the test's
# own, the application started without a network, and its window found by its PID.

# A virtual display of its own: on a display shared with other tests their windows can lie
# over this one and take its clicks.
if [ -z "${KAVEX_STANDALONE_OWN_DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    KAVEX_STANDALONE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

readonly kEditorWidth=890 kEditorHeight=260

home=$(mktemp -d)
pid=""
cleanup()
{
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail()
{
    echo "error: $*" >&2
    echo "the application's output:" >&2
    cat "$home/app.log" >&2 || true
    exit 1
}

# Starts the application (path $1) in the background with a home of its own, so the test
# neither reads nor overwrites the user's settings or presets, and without a network of
# its own where the system allows one, so its update check reaches no outside server.
start_app()
{
    local offline=()
    if unshare --net true 2>/dev/null; then
        offline=(unshare --net)
    elif unshare --map-root-user --net true 2>/dev/null; then
        offline=(unshare --map-root-user --net)
    fi
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "${offline[@]}" "$1" > "$home/app.log" 2>&1 &
    pid=$!
}

# Sets `window` to the application's window: only a window of the process started here
# counts, never one left by another run. Then sets WIDTH, HEIGHT, X, Y of that window and
# `left`, `top`, the editor's origin inside it (JUCE's standalone frame puts its title bar
# and, when an input device exists, a notice bar above the editor, with a thin border).
find_window()
{
    window=""
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || fail "the Standalone exited before opening its window"
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^Kavex Torva$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window of process $pid titled \"Kavex Torva\""
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    border=$(((WIDTH - kEditorWidth) / 2))
    left=$border
    top=$((HEIGHT - border - kEditorHeight))
}

# The window `window` carries the icon in PNG $1 as its _NET_WM_ICON, which taskbars and
# window switchers show: the size first, then the pixels as ARGB words, row by row; the
# centre pixel is compared with the file's (straight alpha; one step for rounding). xprop
# counts -len in the X library's 8-byte longs.
expect_window_icon()
{
    local png="$1" size centre expected
    size=$(identify -format '%w %h' "$png")
    local w=${size% *} h=${size#* }
    local index=$((2 + (h / 2) * w + w / 2))
    centre=$(xprop -id "$window" -f _NET_WM_ICON 32c -len $(((index + 1) * 8)) _NET_WM_ICON |
        sed 's/^[^=]*= *//' | tr -d ' ' | tr ',' '\n' | awk -v i="$index" -v w="$w" -v h="$h" '
            NR == 1 && $1 != w { exit 1 } NR == 2 && $1 != h { exit 1 }
            NR == i + 1 { printf "%d %d %d %d\n", int ($1 / 16777216) % 256, int ($1 / 65536) % 256, int ($1 / 256) % 256, $1 % 256; found = 1 }
            END { if (!found) exit 1 }') || fail "the window has no ${w}x${h} icon: $(xprop -id "$window" -f _NET_WM_ICON 32c -len 16 _NET_WM_ICON)"
    expected=$(convert "$png" -crop "1x1+$((w / 2))+$((h / 2))" -depth 8 txt:- | tail -n 1 |
        sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+),?([0-9]*)\).*/\4 \1 \2 \3/')
    echo "window icon ${w}x${h}, centre pixel ARGB $centre, the file's $expected"
    awk -v a="$centre" -v b="$expected" 'BEGIN {
        split (a, x, " "); split (b, y, " ");
        for (k = 1; k <= 4; k++) { if (y[k] == "") y[k] = 255; d = x[k] - y[k]; if (d > 1 || d < -1) exit 1 } }' ||
        fail "the window's icon is not $png"
}
