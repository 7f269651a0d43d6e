#!/usr/bin/env bash
# The delivered application starts, opens its window titled "Kavex Torva" and keeps
# running until it is closed: run under the real X server or a virtual one.
set -euo pipefail
app="${1:?usage: standalone_starts.sh PATH_TO_STANDALONE}"

home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT

# A home of its own, so the test neither reads nor overwrites the user's settings.
HOME="$home" "$app" > "$home/app.log" 2>&1 &
pid=$!

for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Kavex Torva"'; then
        sleep 1
        if kill -0 "$pid" 2>/dev/null; then
            echo "window open, application running"
            exit 0
        fi
        break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done

echo "the Standalone did not open its window (or exited); its output:" >&2
cat "$home/app.log" >&2
exit 1
