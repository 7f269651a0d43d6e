#!/usr/bin/env bash
# Runs a command with a display: the user's own, or a virtual one when there is none (CI).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
