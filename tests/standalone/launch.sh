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
