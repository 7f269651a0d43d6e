#!/usr/bin/env bash
# The Standalone under JACK, on a JACK server of the test's own (the dummy driver, a
# server name no other run uses): a signal on both inputs is recorded from both outputs;
# then both inputs are disconnected (the outputs fall silent) and one is connected again:
# that one input is heard on both outputs, equal to each other and as loud as the stereo
# render of the same signal on both inputs. Run under an X server.
set -euo pipefail

app="${1:?usage: standalone_jack_mono_input.sh PATH_TO_STANDALONE}"
source "$(dirname "$0")/launch.sh"

export JACK_DEFAULT_SERVER="kavex-test-$$-$RANDOM"
jackd_pid="" signal_pid=""
cleanup_jack_test()
{
    # The application and the signal first, while their server still runs, then the server.
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=""
    for p in $signal_pid $jackd_pid; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    cleanup
}
trap cleanup_jack_test EXIT

jackd --no-realtime -d dummy -r 48000 -p 256 -C 2 -P 2 > "$home/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || { cat "$home/jackd.log" >&2; fail "the JACK server did not start"; }

# The Standalone opens JACK's "system" device, input unmuted, as a user sets it up once.
mkdir -p "$home/.config"
cat > "$home/.config/Kavex Torva.settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

# The signal: 80 ms tone bursts ten times a second, at half of full scale.
jack_metro -n kavex-signal -b 600 -f 440 -A 0.5 -D 80 > /dev/null 2>&1 &
signal_pid=$!
readonly source_port="kavex-signal:600_bpm" in1="Kavex Torva:in_1" in2="Kavex Torva:in_2"

start_app "$app"
connected_to() { jack_lsp -c "$1" 2>/dev/null | tail -n +2 | sed 's/^ *//'; }
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || fail "the Standalone exited"
    [ "$(connected_to "$in2")" = "system:capture_2" ] && jack_lsp 2>/dev/null | grep -qx "$source_port" && break
    sleep 0.1
done
[ "$(connected_to "$in2")" = "system:capture_2" ] || fail "the Standalone's JACK inputs did not come up: $(jack_lsp -c 2>&1)"

# Both outputs for $1 seconds as 16-bit WAV $2; prints "RMS_LEFT_DB RMS_RIGHT_DB MAX_DIFFERENCE_LSB".
record()
{
    jack_rec -f "$2" -d "$1" -b 16 "Kavex Torva:out_1" "Kavex Torva:out_2" > /dev/null 2>&1 || fail "jack_rec failed"
    python3 - "$2" << 'EOF'
import math, struct, sys, wave
w = wave.open (sys.argv[1])
assert w.getnchannels() == 2 and w.getsampwidth() == 2
data = struct.unpack ("<%dh" % (w.getnframes() * 2), w.readframes (w.getnframes()))
left, right = data[0::2], data[1::2]
def rms_db (x):
    power = sum (v * v for v in x) / max (1, len (x))
    return 20 * math.log10 (math.sqrt (power) / 32768) if power > 0 else -999
# Frames whose sides differ by more than 1 LSB: a recorder that misses its deadline on a loaded
# machine drops a few frames of one port, which says nothing of the plug-in.
print ("%.2f %.2f %d" % (rms_db (left), rms_db (right), sum (abs (a - b) > 1 for a, b in zip (left, right))))
EOF
}
# Waits for the application's device to follow a change of connections.
settle() { sleep 2; }

# Both inputs fed from the signal: the stereo render of the doubled input.
for port in "$in1" "$in2"; do
    jack_disconnect "system:capture_${port##*in_}" "$port"
    jack_connect "$source_port" "$port"
done
settle
read -r stereo_left stereo_right stereo_difference < <(record 2 "$home/stereo.wav")
echo "both inputs fed: RMS $stereo_left / $stereo_right dBFS, $stereo_difference frames with left and right apart by more than 1 LSB"
awk -v l="$stereo_left" 'BEGIN { exit !(l > -30) }' || fail "the stereo render is not heard ($stereo_left dBFS)"

# Both inputs disconnected: no input, silent outputs.
jack_disconnect "$source_port" "$in1"
jack_disconnect "$source_port" "$in2"
settle
read -r silent_left silent_right _ < <(record 1 "$home/silent.wav")
echo "no input connected: RMS $silent_left / $silent_right dBFS"
awk -v l="$silent_left" -v r="$silent_right" 'BEGIN { exit !(l < -80 && r < -80) }' || fail "the outputs are not silent without input"

# One input connected again: heard on both outputs, as loud as the stereo render.
jack_connect "$source_port" "$in1"
settle
read -r mono_left mono_right mono_difference < <(record 2 "$home/mono.wav")
echo "one input fed: RMS $mono_left / $mono_right dBFS, $mono_difference frames with left and right apart by more than 1 LSB"
for side in "left $mono_left" "right $mono_right"; do
    set -- $side
    awk -v m="$2" -v s="$stereo_left" 'BEGIN { exit !(m > s - 1 && m < s + 1) }' ||
        fail "the $1 output carries $2 dBFS from the one connected input, not the stereo render's $stereo_left dBFS"
done
# Two seconds are 96000 frames: a side that is not the other's copy differs in nearly all.
[ "$mono_difference" -le 960 ] || fail "the outputs differ by more than 1 LSB in $mono_difference of 96000 frames with one input"
echo "ok"
