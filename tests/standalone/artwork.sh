# Shared by the tests that look at a screenshot of the editor (sourced, not run): whether
# the editor drew its artwork or its drawn fallbacks.

# Pixels of a region of a screenshot within tol of an RGB colour in every channel.
count_near() {
    local png="$1" x="$2" y="$3" w="$4" h="$5" r="$6" g="$7" b="$8" tol="$9"
    convert "$png" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- | tail -n +2 |
        sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/' |
        awk -v r="$r" -v g="$g" -v b="$b" -v t="$tol" '
            function near(a, e) { return a - e <= t && e - a <= t }
            near($1, r) && near($2, g) && near($3, b) { n++ }
            END { print n + 0 }'
}

# The editor at (x0, y0) in the screenshot drew its artwork, not its fallbacks: the word-mark
# in the label tone across the logo's band (the fallback writes the name in a dark grey), and
# the tone knob's film strip at (100, 170) rather than the flat 0xff242830 disc.
shows_artwork() {
    local png="$1" x0="$2" y0="$3"
    logo=$(count_near "$png" $((x0 + 300)) $((y0 + 14)) 290 52 216 195 154 40)
    flat=$(count_near "$png" $((x0 + 95)) $((y0 + 165)) 11 11 36 40 48 1)
    [ "$logo" -gt 150 ] && [ "$flat" -lt 60 ]
}

# As shows_artwork, and fails the test (launch.sh's fail) with the figures when it did not.
expect_artwork() {
    local png="$1" x0="$2" y0="$3" what="$4"
    shows_artwork "$png" "$x0" "$y0" || true
    echo "$what: $logo label-tone pixels in the logo's band, $flat of 121 flat-disc pixels on the tone knob"
    [ "$logo" -gt 150 ] || fail "$what draws no logo artwork ($png)"
    [ "$flat" -lt 60 ] || fail "$what draws the tone knob as a flat disc ($png)"
}
