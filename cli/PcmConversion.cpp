// The float side and the byte shuffles through Highway, compiled for each instruction set
// it knows and dispatched at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "PcmConversion.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace kavex::render::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Frames converted to integers per pass, a multiple of every vector length.
constexpr int kChunkFrames = 256;

// libsndfile's float to 24-bit with clipping, in the integer's top 24 bits: x 2^31 rounded
// to the nearest, ties to even, and full scale where x >= 1; x <= -1 and NaN give the most
// negative integer, as the processor's conversion instruction does there. Below 2^23 the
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
    const auto inside = hn::ConvertTo (di, hn::IfThenElse (hn::Lt (magnitude, wholeFrom), rounded, scaled));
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

template <typename Word>
HWY_INLINE void storeLittleEndian (unsigned char* to, Word word)
{
    word = juce::ByteOrder::swapIfBigEndian (word);
    std::memcpy (to, &word, sizeof word);
}

// Each 24-bit sample is the top three bytes of a top-bit integer; a frame goes out in one
// word store whose last bytes the next frame overwrites.
void packFramesOneByOne (const int32_t* const* ints, int numChannels, int numFrames, bool bigEndian, unsigned char* bytes)
{
    const auto top = [] (int32_t v)
    { return (juce::uint64) ((juce::uint32) v >> 8); };

    if (numChannels == 1)
    {
        for (int n = 0; n < numFrames; ++n, bytes += 3)
        {
            const auto v = (juce::uint32) top (ints[0][n]);
            storeLittleEndian (bytes, bigEndian ? juce::ByteOrder::swap (v << 8) : v);
        }
        return;
    }

    for (int n = 0; n < numFrames; ++n, bytes += 6)
    {
        const auto left = top (ints[0][n]), right = top (ints[1][n]);
        storeLittleEndian (bytes, bigEndian ? juce::ByteOrder::swap ((left << 40) | (right << 16)) : left | (right << 24));
    }
}

// A stereo frame comes in as one word load that reaches into the next; an integer with
// the sample in its top 24 bits is exact as a float, and so is its scaling by 2^-31.
void unpackFramesOneByOne (const unsigned char* bytes, bool bigEndian, float* const* channels, int numChannels, int numFrames)
{
    const auto toFloat = [] (juce::uint32 topBits)
    { return (float) (int32_t) topBits * 0x1p-31f; };

    if (numChannels == 1)
    {
        float* mono = channels[0];
        for (int n = 0; n < numFrames; ++n, bytes += 3)
        {
            const auto word = (juce::uint32) bytes[0] << 8 | (juce::uint32) bytes[1] << 16 | (juce::uint32) bytes[2] << 24;
            mono[n] = toFloat (bigEndian ? juce::ByteOrder::swap (word) << 8 : word);
        }
        return;
    }

    float* left = channels[0];
    float* right = channels[1];
    for (int n = 0; n < numFrames; ++n, bytes += 6)
    {
        juce::uint64 word;
        std::memcpy (&word, bytes, sizeof word);
        word = juce::ByteOrder::swapIfBigEndian (word);
        if (bigEndian)
        {
            word = juce::ByteOrder::swap (word);
            left[n] = toFloat ((juce::uint32) (word >> 32) & 0xffffff00u);
            right[n] = toFloat ((juce::uint32) (word >> 8) & 0xffffff00u);
        }
        else
        {
            left[n] = toFloat ((juce::uint32) word << 8);
            right[n] = toFloat ((juce::uint32) (word >> 16) & 0xffffff00u);
        }
    }
}

// Four samples at a time where the target has 128-bit vectors: their top three bytes
// picked out in the file's order, 12 bytes of a 16-byte store that the next one overlaps.
void packFrames (const int32_t* const* ints, int numChannels, int numFrames, bool bigEndian, unsigned char* bytes)
{
    int n = 0;
#if HWY_TARGET != HWY_SCALAR && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ // the tables index little-endian lanes
    const hn::Full128<uint8_t> d8;
    const hn::Full128<int32_t> d32;
    alignas (16) static constexpr uint8_t kLittle[16]{ 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 0, 0, 0, 0 };
    alignas (16) static constexpr uint8_t kBig[16]{ 3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, 0, 0, 0, 0 };
    const auto pick = hn::Load (d8, bigEndian ? kBig : kLittle);
    const auto put = [&] (auto samples)
    {
        hn::StoreU (hn::TableLookupBytes (hn::BitCast (d8, samples), pick), d8, bytes);
        bytes += 12;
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
    packFramesOneByOne (rest, numChannels, numFrames - n, bigEndian, bytes);
}

// The reverse: four samples' bytes spread into the top three bytes of 32-bit lanes, which
// are exact as floats, as is their scaling by 2^-31.
void unpackFrames (const unsigned char* bytes, bool bigEndian, float* const* channels, int numChannels, int numFrames)
{
    int n = 0;
#if HWY_TARGET != HWY_SCALAR && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ // the tables index little-endian lanes
    const hn::Full128<uint8_t> d8;
    const hn::Full128<int32_t> d32;
    const hn::Full128<float> df;
    alignas (16) static constexpr uint8_t kLittle[16]{ 0, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11 };
    alignas (16) static constexpr uint8_t kBig[16]{ 0, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0, 11, 10, 9 };
    const auto spread = hn::Load (d8, bigEndian ? kBig : kLittle);
    const auto topBytes = hn::Set (d32, (int32_t) 0xffffff00);
    const auto scale = hn::Set (df, 0x1p-31f);
    const auto take = [&]
    {
        const auto samples = hn::And (hn::BitCast (d32, hn::TableLookupBytes (hn::LoadU (d8, bytes), spread)), topBytes);
        bytes += 12;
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
    unpackFramesOneByOne (bytes, bigEndian, rest, numChannels, numFrames - n);
}

void floatToPcm24 (const float* const* channels, int numChannels, int numFrames, bool bigEndian, unsigned char* bytes, juce::int64& beyondCount, float& beyondPeak)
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
        packFrames (intsOf, numChannels, count, bigEndian, bytes + (size_t) start * (size_t) numChannels * 3);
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
HWY_EXPORT (floatToPcm24);
HWY_EXPORT (countBeyondFullScale);
HWY_EXPORT (unpackFrames);

void pcm24ToFloat (const unsigned char* bytes, bool bigEndian, float* const* channels, int numChannels, int numFrames) noexcept
{
    HWY_DYNAMIC_DISPATCH (unpackFrames)
    (bytes, bigEndian, channels, numChannels, numFrames);
}

void floatToPcm24 (const float* const* channels, int numChannels, int numFrames, bool bigEndian, unsigned char* bytes, FullScaleExcess& clipping) noexcept
{
    HWY_DYNAMIC_DISPATCH (floatToPcm24)
    (channels, numChannels, numFrames, bigEndian, bytes, clipping.samples, clipping.peak);
}

void countBeyondFullScale (const float* samples, int numSamples, FullScaleExcess& clipping) noexcept
{
    HWY_DYNAMIC_DISPATCH (countBeyondFullScale)
    (samples, numSamples, clipping.samples, clipping.peak);
}

} // namespace kavex::render
#endif
