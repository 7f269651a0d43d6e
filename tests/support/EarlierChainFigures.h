#pragma once

#include <iterator>

// Figures of the chain as it sounded before the post-tilt and the clip moved inside the
// oversampled stage, recorded once from that code at 48 kHz, 512-sample blocks. They are
// the reference for "the sound is otherwise kept"; nothing else may be compared with them.
namespace kavex::test::earlier
{
// clang-format off
// Frequencies of the low-level response rows.
constexpr double kResponseFrequenciesHz[] = { 50, 100, 300, 1000, 3000, 5000, 8000, 10000, 12000, 14000, 16000, 18000, 20000 };
constexpr int kNumResponseFrequencies = (int) std::size (kResponseFrequenciesHz);

// Magnitude response in dB from a 1e-3 impulse: drive 0, clip 0, auto gain off, mix 100;
// [quality 2x, 4x, 8x][tone -100, 0, +100][frequency].
constexpr double kLowLevelResponseDb[3][3][kNumResponseFrequencies] = {
  {
    { 6.4530, 10.0221, 14.2307, 10.3076, 5.6753, 4.7916, 4.4344, 4.3477, 4.3002, 4.2724, 4.2546, 4.2439, 4.2359 },
    { 3.3521, 3.3650, 3.3676, 3.3679, 3.3675, 3.3671, 3.3669, 3.3666, 3.3668, 3.3663, 3.3668, 3.3666, 3.3658 },
    { 6.4912, 10.0485, 14.3426, 11.2076, 8.4711, 8.1821, 8.0961, 8.0780, 8.0687, 8.0632, 8.0598, 8.0574, 8.0555 },
  },
  {
    { 6.4530, 10.0221, 14.2308, 10.3077, 5.6745, 4.7916, 4.4340, 4.3476, 4.3005, 4.2718, 4.2544, 4.2437, 4.2365 },
    { 3.3532, 3.3657, 3.3666, 3.3676, 3.3674, 3.3667, 3.3668, 3.3666, 3.3667, 3.3662, 3.3665, 3.3668, 3.3663 },
    { 6.4916, 10.0489, 14.3425, 11.2075, 8.4711, 8.1821, 8.0959, 8.0779, 8.0685, 8.0630, 8.0596, 8.0573, 8.0555 },
  },
  {
    { 6.4528, 10.0219, 14.2307, 10.3076, 5.6749, 4.7919, 4.4341, 4.3471, 4.3005, 4.2713, 4.2543, 4.2431, 4.2361 },
    { 3.3531, 3.3657, 3.3668, 3.3676, 3.3673, 3.3668, 3.3667, 3.3665, 3.3666, 3.3665, 3.3665, 3.3663, 3.3661 },
    { 6.4912, 10.0487, 14.3426, 11.2075, 8.4711, 8.1820, 8.0958, 8.0778, 8.0684, 8.0628, 8.0595, 8.0571, 8.0551 },
  }
};

// Amplitudes in dBFS of the first five harmonics of a 100 Hz sine of peak 0.5 at drive 30,
// auto gain off, measured over 0.2 .. 0.6 s; [quality 2x, 4x, 8x][clip 20, 50][harmonic].
constexpr double kHarmonicsDb[3][2][5] = {
  { { 1.5776, -26.2609, -9.3897, -28.2256, -16.3637 }, { 0.3319, -31.5824, -10.2849, -33.9885, -16.6052 } },
  { { 1.5776, -26.2609, -9.3897, -28.2256, -16.3637 }, { 0.3319, -31.5824, -10.2849, -33.9884, -16.6052 } },
  { { 1.5776, -26.2609, -9.3897, -28.2256, -16.3637 }, { 0.3319, -31.5824, -10.2849, -33.9885, -16.6052 } }
};

// Steady level change in dB of -18 dB RMS pink noise through each factory preset (row id
// - 1), over 1 .. 4 s; [row][auto gain off, on].
constexpr double kPinkNoiseLevelChangeDb[40][2] = {
  { 12.5736, 4.0418 }, // 1 Drums - Punch (Subtle)
  { 0.0095, -2.1511 }, // 2 Drums - Smash (Hard)
  { 10.6168, 2.6522 }, // 3 Vocals - Warm (Subtle)
  { 3.5544, -0.7822 }, // 4 Vocals - Edge (Hard)
  { 12.6453, 4.2621 }, // 5 Bass - Thick (Subtle)
  { 2.9436, -1.0217 }, // 6 Bass - Grit (Hard)
  { 6.9000, 0.8382 }, // 7 Mix Bus - Glue (Subtle)
  { 4.1176, 0.0116 }, // 8 Mix Bus - Heat (Hard)
  { 9.6013, 1.9588 }, // 9 Drums - Snap (Clean)
  { 1.9517, -1.9107 }, // 10 Drums - Parallel Crush
  { 5.4454, -0.7140 }, // 11 Drums - Room Rage
  { 10.0995, 2.4394 }, // 12 Drums - Kick Bite
  { 10.7635, 2.8349 }, // 13 Vocals - Presence Lift
  { 7.4288, 0.5977 }, // 14 Vocals - Grit Lead
  { 9.2811, 1.9409 }, // 15 Vocals - Airy Excite
  { 2.5204, -1.7515 }, // 16 Vocals - LoFi Megaphone
  { 11.5289, 3.3778 }, // 17 Bass - Sub Safe Drive
  { 9.5028, 1.8522 }, // 18 Bass - Mid Growl
  { 1.1827, -1.7135 }, // 19 Bass - Fuzz Parallel
  { 11.9877, 3.6257 }, // 20 Bass - Tight Punch
  { 8.0088, 1.6837 }, // 21 Mix Bus - Forward
  { 6.8074, 1.0872 }, // 22 Mix Bus - Loud Glue
  { 5.2251, 0.3938 }, // 23 Master - Harmonic Lift
  { 5.7828, 0.8868 }, // 24 Master - Dense Color
  { 12.0849, 3.8232 }, // 25 Guitar - Acoustic Bloom
  { 6.9767, 0.5694 }, // 26 Guitar - Electric Lead
  { 10.8084, 2.8871 }, // 27 Keys - Piano Warmth
  { 8.7788, 1.6572 }, // 28 Keys - EP Bite
  { 8.5519, 1.6857 }, // 29 Synth - Pad Sheen
  { 4.8722, -0.4413 }, // 30 Synth - Lead Sizzle
  { 7.2061, 1.3461 }, // 31 FX - Return Heat
  { 6.2590, 1.3666 }, // 32 FX - Parallel Wash
  { 10.6049, 2.6412 }, // 33 Drums - Ghost Snap
  { 10.2970, 2.0529 }, // 34 Vocals - Intimate
  { 9.6469, 1.7830 }, // 35 Bass - Reese Push
  { 5.2501, -0.8193 }, // 36 Guitar - Power Chord
  { 10.4866, 2.6707 }, // 37 Keys - Clav Funk
  { 9.3661, 2.0532 }, // 38 Synth - Pluck Pop
  { 7.0066, 1.1008 }, // 39 Mix Bus - Soft Clip
  { 6.1225, 0.8312 }, // 40 Master - Vinyl Sheen
};
// clang-format on
} // namespace kavex::test::earlier
