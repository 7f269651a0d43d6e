// The float side and the byte shuffles through Highway, compiled for each instruction set
// it knows and dispatched at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "PcmConversion.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace kavex::render::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Frames converted to integers per pass, a multiple of every vector length.
constexpr int kChunkFrames = 256;

// libsndfile's float to 16 or 24-bit with clipping, in the integer's top bits: x 2^31
// rounded to the nearest, ties to even, and full scale where x >= 1; x <= -1 and NaN give
// the most negative integer, as the processor's conversion instruction does there. Below 2^23 the
// magnitude is rounded by adding and taking away 2^23, exact in every target's arithmetic;
// above it is a whole number already.
template <class D, class V>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> toTopBits (D d, V x)
{
    const hn::RebindToSigned<D> di;
    const auto scaled = hn::Mul (x, hn::Set (d, 0x1p31f));
    const auto magnitude = hn::Abs (scaled);
    const auto wholeFrom = hn::Set (d, 0x1p23f);
    const auto rounded = hn::CopySignToAbs (hn::Sub (hn::Add (magnitude, wholeFrom), wholeFrom), scaled);
    // Only samples within full scale reach the conversion: NaN or a value beyond the
    // integers converts to whatever the instruction set gives (in the portable target,
    // undefined behaviour), and those samples take full scale below anyway.
    const auto within = hn::And (hn::Gt (x, hn::Set (d, -1.0f)), hn::Lt (x, hn::Set (d, 1.0f)));
    const auto inside = hn::ConvertTo (di, hn::IfThenElseZero (within, hn::IfThenElse (hn::Lt (magnitude, wholeFrom), rounded, scaled)));
    const auto belowFullScale = hn::IfThenElse (hn::RebindMask (di, hn::Gt (x, hn::Set (d, -1.0f))), inside, hn::Set (di, INT32_MIN));
    return hn::IfThenElse (hn::RebindMask (di, hn::Ge (x, hn::Set (d, 1.0f))), hn::Set (di, INT32_MAX), belowFullScale);
}

// One channel's run of up to kChunkFrames samples as top-bit integers, with its samples
// beyond full scale counted and their peak kept.
HWY_INLINE void convertRun (const float* samples, int count, int32_t* out, hn::Vec<hn::ScalableTag<int32_t>>& beyond, hn::Vec<hn::ScalableTag<float>>& peak)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto lanes = (int) hn::Lanes (d);
    const auto one = hn::Set (d, 1.0f);

    const auto step = [&] (auto x, int32_t* to)
    {
        hn::Store (toTopBits (d, x), di, to);
        const auto magnitude = hn::Abs (x);
        const auto over = hn::Gt (magnitude, one); // false for NaN, as for std::abs (x) > 1
        beyond = hn::Sub (beyond, hn::VecFromMask (di, hn::RebindMask (di, over)));
        peak = hn::Max (peak, hn::IfThenElseZero (over, magnitude));
    };

    int i = 0;
    for (; i + lanes <= count; i += lanes)
        step (hn::LoadU (d, samples + i), out + i);
    if (i < count)
    {
        // Zeros fill the vector; they are neither beyond full scale nor written out.
        HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)] = {};
        std::copy (samples + i, samples + count, tail);
        step (hn::Load (d, tail), out + i);
    }
}

// A sample is the top bytesPerSample bytes of a 32-bit integer, in the file's byte order.
void packFramesOneByOne (const int32_t* const* ints, int numChannels, int numFrames, int bytesPerSample, bool bigEndian, unsigned char* bytes)
{
    for (int n = 0; n < numFrames; ++n)
        for (int ch = 0; ch < numChannels; ++ch, bytes += bytesPerSample)
            for (int k = 0; k < bytesPerSample; ++k)
                bytes[k] = (unsigned char) ((juce::uint32) ints[ch][n] >> (bigEndian ? 24 - 8 * k : 8 * (4 - bytesPerSample + k)));
}

// An integer with the sample in its top bits is exact as a float, and so is its scaling
// by 2^-31.
void unpackFramesOneByOne (const unsigned char* bytes, int bytesPerSample, bool bigEndian, float* const* channels, int numChannels, int numFrames)
{
    for (int n = 0; n < numFrames; ++n)
        for (int ch = 0; ch < numChannels; ++ch, bytes += bytesPerSample)
        {
            juce::uint32 topBits = 0;
            for (int k = 0; k < bytesPerSample; ++k)
                topBits |= (juce::uint32) bytes[k] << (bigEndian ? 24 - 8 * k : 8 * (4 - bytesPerSample + k));
            channels[ch][n] = (float) (int32_t) topBits * 0x1p-31f;
        }
}

#undef KAVEX_PCM_BYTE_TABLES
#if HWY_TARGET != HWY_SCALAR && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ // the tables index little-endian lanes

// For four 32-bit lanes, where each byte of a sample lies (the lane's top bytes, in the
// file's order), and the reverse; bytes below a sample are masked off after unpacking.
struct ByteTables
{
    alignas (16) uint8_t pack[16];
    alignas (16) uint8_t unpack[16];
};

constexpr ByteTables byteTablesFor (int bytesPerSample, bool bigEndian)
{
    ByteTables tables{};
    for (int lane = 0; lane < 4; ++lane)
        for (int k = 0; k < bytesPerSample; ++k)
        {
            const auto at = lane * bytesPerSample + k;
            const auto laneByte = 4 * lane + (bigEndian ? 3 - k : 4 - bytesPerSample + k);
            tables.pack[at] = (uint8_t) laneByte;
            tables.unpack[laneByte] = (uint8_t) at;
        }
    return tables;
}

// By bytes per sample less 2, then big-endian.
constexpr ByteTables kByteTables[2][2]{ { byteTablesFor (2, false), byteTablesFor (2, true) }, { byteTablesFor (3, false), byteTablesFor (3, true) } };
#define KAVEX_PCM_BYTE_TABLES 1
#else
#define KAVEX_PCM_BYTE_TABLES 0
#endif

// Four samples at a time where the target has 128-bit vectors: their top bytes picked out
// in the file's order, the front of a 16-byte store that the next one overlaps.
void packFrames (const int32_t* const* ints, int numChannels, int numFrames, int bytesPerSample, bool bigEndian, unsigned char* bytes)
{
    int n = 0;
#if KAVEX_PCM_BYTE_TABLES
    const hn::Full128<uint8_t> d8;
    const hn::Full128<int32_t> d32;
    const auto pick = hn::Load (d8, kByteTables[bytesPerSample - 2][bigEndian].pack);
    const auto put = [&] (auto samples)
    {
        hn::StoreU (hn::TableLookupBytes (hn::BitCast (d8, samples), pick), d8, bytes);
        bytes += 4 * bytesPerSample;
    };

    if (numChannels == 1)
        for (; n + 4 <= numFrames; n += 4)
            put (hn::LoadU (d32, ints[0] + n));
    else
        for (; n + 4 <= numFrames; n += 4)
        {
            const auto left = hn::LoadU (d32, ints[0] + n), right = hn::LoadU (d32, ints[1] + n);
            put (hn::InterleaveLower (d32, left, right));
            put (hn::InterleaveUpper (d32, left, right));
        }
#endif
    const int32_t* const rest[2]{ ints[0] + n, ints[numChannels - 1] + n };
    packFramesOneByOne (rest, numChannels, numFrames - n, bytesPerSample, bigEndian, bytes);
}

// The reverse: four samples' bytes spread into the top bytes of 32-bit lanes.
void unpackFrames (const unsigned char* bytes, int bytesPerSample, bool bigEndian, float* const* channels, int numChannels, int numFrames)
{
    int n = 0;
#if KAVEX_PCM_BYTE_TABLES
    const hn::Full128<uint8_t> d8;
    const hn::Full128<int32_t> d32;
    const hn::Full128<float> df;
    const auto spread = hn::Load (d8, kByteTables[bytesPerSample - 2][bigEndian].unpack);
    const auto topBytes = hn::Set (d32, (int32_t) (0xffffffffu << (32 - 8 * bytesPerSample)));
    const auto scale = hn::Set (df, 0x1p-31f);
    const auto take = [&]
    {
        const auto samples = hn::And (hn::BitCast (d32, hn::TableLookupBytes (hn::LoadU (d8, bytes), spread)), topBytes);
        bytes += 4 * bytesPerSample;
        return samples;
    };
    const auto toFloat = [&] (auto samples)
    { return hn::Mul (hn::ConvertTo (df, samples), scale); };

    if (numChannels == 1)
        for (; n + 4 <= numFrames; n += 4)
            hn::StoreU (toFloat (take()), df, channels[0] + n);
    else
        for (; n + 4 <= numFrames; n += 4)
        {
            const auto first = take();
            const auto second = take();
            hn::StoreU (toFloat (hn::ConcatEven (d32, second, first)), df, channels[0] + n);
            hn::StoreU (toFloat (hn::ConcatOdd (d32, second, first)), df, channels[1] + n);
        }
#endif
    float* const rest[2]{ channels[0] + n, channels[numChannels - 1] + n };
    unpackFramesOneByOne (bytes, bytesPerSample, bigEndian, rest, numChannels, numFrames - n);
}

void floatToPcm (const float* const* channels, int numChannels, int numFrames, int bytesPerSample, bool bigEndian, unsigned char* bytes, juce::int64& beyondCount, float& beyondPeak)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    auto beyond = hn::Zero (di);
    auto peak = hn::Zero (d);

    HWY_ALIGN int32_t ints[2][kChunkFrames];
    const int32_t* const intsOf[2]{ ints[0], ints[1] };
    for (int start = 0; start < numFrames; start += kChunkFrames)
    {
        const auto count = std::min (kChunkFrames, numFrames - start);
        for (int ch = 0; ch < numChannels; ++ch)
            convertRun (channels[ch] + start, count, ints[ch], beyond, peak);
        packFrames (intsOf, numChannels, count, bytesPerSample, bigEndian, bytes + (size_t) start * (size_t) (numChannels * bytesPerSample));
    }

    beyondCount += hn::GetLane (hn::SumOfLanes (di, beyond));
    beyondPeak = std::max (beyondPeak, hn::GetLane (hn::MaxOfLanes (d, peak)));
}

void countBeyondFullScale (const float* samples, int numSamples, juce::int64& beyondCount, float& beyondPeak)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    auto beyond = hn::Zero (di);
    auto peak = hn::Zero (d);
    HWY_ALIGN int32_t ints[kChunkFrames];
    for (int start = 0; start < numSamples; start += kChunkFrames)
        convertRun (samples + start, std::min (kChunkFrames, numSamples - start), ints, beyond, peak);

    beyondCount += hn::GetLane (hn::SumOfLanes (di, beyond));
    beyondPeak = std::max (beyondPeak, hn::GetLane (hn::MaxOfLanes (d, peak)));
}
} // namespace kavex::render::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "PcmConversion.h"

namespace kavex::render
{
HWY_EXPORT (floatToPcm);
HWY_EXPORT (countBeyondFullScale);
HWY_EXPORT (unpackFrames);

void pcmToFloat (const unsigned char* bytes, PcmFormat format, float* const* channels, int numChannels, int numFrames) noexcept
{
    HWY_DYNAMIC_DISPATCH (unpackFrames)
    (bytes, format.bytesPerSample, format.bigEndian, channels, numChannels, numFrames);
}

void floatToPcm (const float* const* channels, int numChannels, int numFrames, PcmFormat format, unsigned char* bytes, FullScaleExcess& clipping) noexcept
{
    HWY_DYNAMIC_DISPATCH (floatToPcm)
    (channels, numChannels, numFrames, format.bytesPerSample, format.bigEndian, bytes, clipping.samples, clipping.peak);
}

void countBeyondFullScale (const float* samples, int numSamples, FullScaleExcess& clipping) noexcept
{
    HWY_DYNAMIC_DISPATCH (countBeyondFullScale)
    (samples, numSamples, clipping.samples, clipping.peak);
}
} // namespace kavex::render
#endif
