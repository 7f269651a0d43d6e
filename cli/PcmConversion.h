#pragma once

#include "render/FrameStreams.h"

// 24-bit PCM to and from the renderer's float samples, with libsndfile's arithmetic to the
// bit, a few times faster than libsndfile's own loops, and with the channels apart on the
// float side, as the processor's buffer holds them.
namespace kavex::render
{
// The bytes past a run of frames that these functions may read or overwrite (they move
// whole machine words).
inline constexpr int kPcm24Slack = 8;

// Interleaved 24-bit samples (little or big-endian) as floats in [-1, 1): sample / 2^23,
// exact, as libsndfile reads them.
void pcm24ToFloat (const unsigned char* bytes, bool bigEndian, float* const* channels, int numChannels, int numFrames) noexcept;

// Floats as libsndfile writes them to 24-bit PCM with clipping on: 1 and above full scale
// (0x7fffff), -1 and below (and NaN) -0x800000, anything else x 2^31 rounded to the nearest
// integer (ties to even) with its low 8 bits dropped (a floor, not a rounding, at 24 bits).
// Adds the samples beyond full scale (|x| > 1) to clipping.
void floatToPcm24 (const float* const* channels, int numChannels, int numFrames, bool bigEndian, unsigned char* bytes, FullScaleExcess& clipping) noexcept;

// Adds the samples of a run beyond full scale to clipping.
void countBeyondFullScale (const float* samples, int numSamples, FullScaleExcess& clipping) noexcept;
} // namespace kavex::render
