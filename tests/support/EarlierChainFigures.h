#pragma once

#include <iterator>

// Figures of the chain recorded from its own code, at 48 kHz, 512-sample blocks, where no
// model short of the chain itself gives them. Nothing else may be compared with them.
namespace kavex::test::earlier
{
// clang-format off
// Amplitudes in dBFS of the first five harmonics of a 100 Hz sine of peak 0.5 at drive 30,
// auto gain off, measured over 0.2 .. 0.6 s; [quality 2x, 4x, 8x][clip 20, 50][harmonic].
// Recorded before the post-tilt and the clip moved inside the oversampled stage: at tone 0
// and 100 Hz that move, and the clip's window since centred on the sample, keep them.
constexpr double kHarmonicsDb[3][2][5] = {
  { { 1.5776, -26.2609, -9.3897, -28.2256, -16.3637 }, { 0.3319, -31.5824, -10.2849, -33.9885, -16.6052 } },
  { { 1.5776, -26.2609, -9.3897, -28.2256, -16.3637 }, { 0.3319, -31.5824, -10.2849, -33.9884, -16.6052 } },
  { { 1.5776, -26.2609, -9.3897, -28.2256, -16.3637 }, { 0.3319, -31.5824, -10.2849, -33.9885, -16.6052 } }
};

// Steady level change in dB of -18 dB RMS pink noise through each factory preset (row id
// - 1), over 1 .. 4 s; [row][auto gain off, on]. Recorded again once the tilt after the
// curve became the exact inverse of the one before and the clip's window was centred on
// the sample: every preset has a tone other than 0, and 40 nonlinear renders have no
// closed form. With auto gain on each moved by less than 0.5 dB.
constexpr double kPinkNoiseLevelChangeDb[40][2] = {
  { 12.5703, 4.0383 }, // 1 Drums - Punch (Subtle)
  { -0.1791, -2.1842 }, // 2 Drums - Smash (Hard)
  { 10.6017, 2.6389 }, // 3 Vocals - Warm (Subtle)
  { 3.1354, -1.0104 }, // 4 Vocals - Edge (Hard)
  { 12.4704, 4.1013 }, // 5 Bass - Thick (Subtle)
  { 2.9632, -1.0139 }, // 6 Bass - Grit (Hard)
  { 6.8991, 0.8375 }, // 7 Mix Bus - Glue (Subtle)
  { 4.0941, -0.0025 }, // 8 Mix Bus - Heat (Hard)
  { 9.5257, 1.8953 }, // 9 Drums - Snap (Clean)
  { 1.8703, -1.9203 }, // 10 Drums - Parallel Crush
  { 5.5306, -0.6586 }, // 11 Drums - Room Rage
  { 10.1519, 2.4784 }, // 12 Drums - Kick Bite
  { 10.5536, 2.6514 }, // 13 Vocals - Presence Lift
  { 7.2157, 0.4327 }, // 14 Vocals - Grit Lead
  { 8.7002, 1.4768 }, // 15 Vocals - Airy Excite
  { 1.8617, -2.0959 }, // 16 Vocals - LoFi Megaphone
  { 11.1818, 3.0699 }, // 17 Bass - Sub Safe Drive
  { 9.5612, 1.8989 }, // 18 Bass - Mid Growl
  { 1.1023, -1.7371 }, // 19 Bass - Fuzz Parallel
  { 11.8645, 3.5125 }, // 20 Bass - Tight Punch
  { 7.9968, 1.6744 }, // 21 Mix Bus - Forward
  { 6.8607, 1.1200 }, // 22 Mix Bus - Loud Glue
  { 5.1787, 0.3661 }, // 23 Master - Harmonic Lift
  { 5.7295, 0.8532 }, // 24 Master - Dense Color
  { 12.0916, 3.8287 }, // 25 Guitar - Acoustic Bloom
  { 6.9218, 0.5276 }, // 26 Guitar - Electric Lead
  { 10.8040, 2.8831 }, // 27 Keys - Piano Warmth
  { 8.8211, 1.6853 }, // 28 Keys - EP Bite
  { 8.1953, 1.4155 }, // 29 Synth - Pad Sheen
  { 4.5747, -0.6281 }, // 30 Synth - Lead Sizzle
  { 7.2509, 1.3727 }, // 31 FX - Return Heat
  { 6.3045, 1.3920 }, // 32 FX - Parallel Wash
  { 10.6067, 2.6426 }, // 33 Drums - Ghost Snap
  { 10.2868, 2.0437 }, // 34 Vocals - Intimate
  { 9.6279, 1.7642 }, // 35 Bass - Reese Push
  { 5.2118, -0.8442 }, // 36 Guitar - Power Chord
  { 10.3879, 2.5844 }, // 37 Keys - Clav Funk
  { 9.2273, 1.9388 }, // 38 Synth - Pluck Pop
  { 7.0001, 1.0961 }, // 39 Mix Bus - Soft Clip
  { 6.0913, 0.8114 }, // 40 Master - Vinyl Sheen
};
// clang-format on
} // namespace kavex::test::earlier
