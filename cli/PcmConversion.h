#pragma once

#include "render/FrameStreams.h"

// 16 and 24-bit PCM to and from the renderer's float samples, with libsndfile's arithmetic
// to the bit, several times faster than libsndfile's own loops, and with the channels apart
// on the float side, as the processor's buffer holds them.
namespace kavex::render
{
struct PcmFormat
{
    int bytesPerSample = 3; // 2 or 3
    bool bigEndian = false;
};

// The bytes past a run of frames that these functions may read or overwrite (they move
// 16 bytes at a time).
inline constexpr int kPcmSlack = 8;

// Interleaved samples as floats in [-1, 1): sample / 2^15 or / 2^23, exact, as libsndfile
// reads them.
void pcmToFloat (const unsigned char* bytes, PcmFormat format, float* const* channels, int numChannels, int numFrames) noexcept;

// Floats as libsndfile writes them with clipping on: 1 and above full scale, -1 and below
// (and NaN) the most negative sample, anything else x 2^31 rounded to the nearest integer
// (ties to even) with its low 16 or 8 bits dropped (a floor, not a rounding, at 16 or 24
// bits). Adds the samples beyond full scale (|x| > 1) to clipping.
void floatToPcm (const float* const* channels, int numChannels, int numFrames, PcmFormat format, unsigned char* bytes, FullScaleExcess& clipping) noexcept;

// Adds the samples of a run beyond full scale to clipping.
void countBeyondFullScale (const float* samples, int numSamples, FullScaleExcess& clipping) noexcept;
} // namespace kavex::render
