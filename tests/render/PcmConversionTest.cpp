/*
 * Holds floatToPcm and pcmToFloat against libsndfile, which converts the same samples through a
 * headerless stream kept in a MemoryFile. Three of the tests repeat their cases for each entry of
 * kTargets that is available: edge values with known integers, long mixed runs of floats, and raw
 * bytes read back. The side under test works on planar channels with guard values behind them,
 * while libsndfile takes interleaved samples, so the helpers carry data between the two layouts.
 * The last test runs the renderer program instead, taking its 32-bit float output through
 * libsndfile as the reference for its integer outputs.
 */
#include <gtest/gtest.h>

#include "PcmConversion.h"
#include "render/RenderTestSupport.h"
#include "support/HighwayTarget.h"
#include "support/SignalHelpers.h"
#include "support/TemporaryFolder.h"

#include <hwy/targets.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The renderer's own 24-bit conversion must give the bytes and floats libsndfile gives, to
// the bit, on every instruction set: a file rendered through it is the file libsndfile's
// own loops would have written.
namespace
{
using kavex::render::FullScaleExcess;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A file in memory for libsndfile's virtual I/O.
struct MemoryFile
{
    std::vector<unsigned char> bytes;
    // One byte offset shared by reading, writing and seeking, as with an ordinary file handle.
    sf_count_t position = 0;

    // The lambdas capture nothing, so they convert to the plain function pointers libsndfile
    // takes. Their state comes in through the user pointer given to sf_open_virtual, so the
    // MemoryFile must outlive the SNDFILE opened on it.
    static SF_VIRTUAL_IO callbacks()
    {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [] (void* user) -> sf_count_t
        { return (sf_count_t) static_cast<MemoryFile*> (user)->bytes.size(); };
        io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t
        {
            auto& file = *static_cast<MemoryFile*> (user);
            // The offset is added to the start, the current position or, for the remaining case of
            // SEEK_END, the size. With 100 bytes held, an offset of -10 from the end gives 90.
            file.position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position
                                                                         : (sf_count_t) file.bytes.size()) +
                            offset;
            return file.position;
        };
        io.read = [] (void* to, sf_count_t count, void* user) -> sf_count_t
        {
            auto& file = *static_cast<MemoryFile*> (user);
            // A read near the end is cut to what is left and the shorter count returned: with 10
            // bytes held and the position at 8, a request for 6 gives 2, and the next one 0.
            count = std::min (count, (sf_count_t) file.bytes.size() - file.position);
            std::memcpy (to, file.bytes.data() + file.position, (size_t) count);
            file.position += count;
            return count;
        };
        io.write = [] (const void* from, sf_count_t count, void* user) -> sf_count_t
        {
            auto& file = *static_cast<MemoryFile*> (user);
            // Grows only when the write ends beyond the present size, so one made after seeking
            // back overwrites in place and keeps the bytes behind it. Growing has to come before
            // the memcpy, which writes straight into the vector's storage.
            if ((sf_count_t) file.bytes.size() < file.position + count)
                file.bytes.resize ((size_t) (file.position + count));
            std::memcpy (file.bytes.data() + file.position, from, (size_t) count);
            file.position += count;
            return count;
        };
        io.tell = [] (void* user) -> sf_count_t
        { return static_cast<MemoryFile*> (user)->position; };
        return io;
    }
};

using kavex::render::PcmFormat;

// Each entry is the bytes per sample, then whether the most significant byte comes first.
const PcmFormat kFormats[]{ { 3, false }, { 3, true }, { 2, false }, { 2, true } };

std::string describe (PcmFormat format)
{
    return std::to_string (8 * format.bytesPerSample) + "-bit " + (format.bigEndian ? "big" : "little") + "-endian";
}

SF_INFO rawPcm (int numChannels, PcmFormat format)
{
    // A raw stream has no header, so what libsndfile writes is sample bytes and nothing else. For
    // the same reason it cannot find out the rate, channels or format when reading, and they must
    // be filled in for both directions. The rate has no part in the conversion.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = numChannels;
    info.format = SF_FORMAT_RAW | (format.bytesPerSample == 2 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24) | (format.bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    return info;
}

// What libsndfile writes for interleaved floats, clipping on as the renderer sets it.
std::vector<unsigned char> libsndfileBytes (const std::vector<float>& interleaved, int numChannels, PcmFormat format)
{
    MemoryFile file;
    auto io = MemoryFile::callbacks();
    auto info = rawPcm (numChannels, format);
    SNDFILE* sndfile = sf_open_virtual (&io, SFM_WRITE, &info, &file);
    // EXPECT rather than ASSERT here and below, since ASSERT returns without a value and so works
    // only in functions returning void.
    EXPECT_NE (sndfile, nullptr) << sf_strerror (nullptr);
    // Has to come before the write. Clipping is off in libsndfile by default, and floats past full
    // scale would then not be held at the largest integer.
    sf_command (sndfile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The writef call counts frames, not samples: 6 samples in 2 channels are 3 frames.
    const auto frames = (sf_count_t) interleaved.size() / numChannels;
    EXPECT_EQ (sf_writef_float (sndfile, interleaved.data(), frames), frames);
    // Closed before the bytes are returned, so that nothing libsndfile still has to write is
    // missed, and while the MemoryFile behind it is alive.
    sf_close (sndfile);
    return file.bytes;
}

// What libsndfile reads from interleaved bytes.
std::vector<float> libsndfileFloats (const std::vector<unsigned char>& bytes, int numChannels, PcmFormat format)
{
    // Takes a copy of the bytes and leaves the position at 0, where the reading starts.
    MemoryFile file{ bytes };
    auto io = MemoryFile::callbacks();
    auto info = rawPcm (numChannels, format);
    SNDFILE* sndfile = sf_open_virtual (&io, SFM_READ, &info, &file);
    EXPECT_NE (sndfile, nullptr) << sf_strerror (nullptr);
    std::vector<float> interleaved (bytes.size() / (size_t) format.bytesPerSample);
    const auto frames = (sf_count_t) interleaved.size() / numChannels;
    EXPECT_EQ (sf_readf_float (sndfile, interleaved.data(), frames), frames);
    sf_close (sndfile);
    return interleaved;
}

int32_t sampleAt (const std::vector<unsigned char>& bytes, size_t index, PcmFormat format)
{
    // Puts the sample together at the top of 32 bits, its most significant byte in bits 24 to 31,
    // then shifts it down as a signed number so that the sign fills the upper bits. For
    // little-endian 24-bit bytes 00 00 80, k = 0 takes the last byte, giving 0x80000000, and the
    // shift by 8 gives -0x800000.
    const auto width = (size_t) format.bytesPerSample;
    uint32_t top = 0;
    for (size_t k = 0; k < width; ++k)
        top |= (uint32_t) bytes[index * width + (format.bigEndian ? k : width - 1 - k)] << (24 - 8 * k);
    return (int32_t) top >> (32 - 8 * width);
}

// Fills memory the conversions have no business with, so that a stray write, or a stray byte taken
// into a sample, shows.
constexpr unsigned char kGuard = 0xa5;

// floatToPcm over interleaved floats; the bytes past its slack are checked untouched.
std::vector<unsigned char> convertedBytes (const std::vector<float>& interleaved, int numChannels, PcmFormat format, FullScaleExcess& clipping)
{
    const auto numFrames = (int) interleaved.size() / numChannels;
    std::vector<std::vector<float>> planar ((size_t) numChannels, std::vector<float> ((size_t) numFrames));
    // Sample i belongs to channel i % numChannels and frame i / numChannels: with 2 channels,
    // sample 5 is frame 2 of channel 1.
    for (size_t i = 0; i < interleaved.size(); ++i)
        planar[i % (size_t) numChannels][i / (size_t) numChannels] = interleaved[i];
    // In mono, planar.back() is planar[0], so the second pointer is valid too.
    const float* channels[2]{ planar[0].data(), planar.back().data() };

    const auto size = interleaved.size() * (size_t) format.bytesPerSample;
    // Three regions: the samples, kPcmSlack bytes the conversion may overwrite as it likes, and 16
    // more it must leave alone. The slack is cut off before returning, so its contents never reach
    // a comparison.
    std::vector<unsigned char> bytes (size + kavex::render::kPcmSlack + 16, kGuard);
    kavex::render::floatToPcm (channels, numChannels, numFrames, format, bytes.data(), clipping);
    for (auto i = size + kavex::render::kPcmSlack; i < bytes.size(); ++i)
        EXPECT_EQ (bytes[i], kGuard) << "written past the slack at byte " << i;
    bytes.resize (size);
    return bytes;
}

// Every case where the scaling, the clipping or the rounding decides, with the 24-bit
// integer that x 2^31, rounded to the nearest (ties to even), clipped to 32 bits and
// shifted down by 8 gives; the 16-bit one is that shifted down by 8 more.
struct EdgeCase
{
    float x;
    int32_t expected;
};

// A step of 2^-23 times 2^31 is 256, and 256 shifted down by 8 is 1. 1.0 becomes 2^31, one more
// than 32 bits can hold, so it clips to 2^31 - 1 and gives 0x7fffff, while -1.0 fits exactly. NaN
// of either sign is expected at negative full scale.
const EdgeCase kEdgeCases[]{
    { 0.0f, 0 },
    { -0.0f, 0 },
    { 1.0f, 0x7fffff },
    { 1.0f + 0x1p-23f, 0x7fffff },
    { 1.0f - 0x1p-24f, 0x7fffff }, // 2^23 - 1/2, its floor
    { 1.5f, 0x7fffff },
    { 1.0e30f, 0x7fffff },
    { kInf, 0x7fffff },
    { -1.0f, -0x800000 },
    { -1.0f + 0x1p-24f, -0x800000 }, // -2^23 + 1/2, its floor
    { -1.0f - 0x1p-23f, -0x800000 },
    { -1.0e30f, -0x800000 },
    { -kInf, -0x800000 },
    { std::numeric_limits<float>::quiet_NaN(), -0x800000 },
    { -std::numeric_limits<float>::quiet_NaN(), -0x800000 },
    { 0.5f, 0x400000 },
    { -0.5f, -0x400000 },
    { 0x1p-23f, 1 },
    { -0x1p-23f, -1 },
    { 1.5f * 0x1p-23f, 1 },   // 384 down to 1: a floor
    { -1.5f * 0x1p-23f, -2 }, // -384 down to -2
    { 0.75f * 0x1p-23f, 0 },  // 192
    { -0.75f * 0x1p-23f, -1 },
    { 255.5f * 0x1p-31f, 1 },             // rounds to 256
    { 254.5f * 0x1p-31f, 0 },             // ties to even, 254
    { 256.5f * 0x1p-31f, 1 },             // 256
    { -255.5f * 0x1p-31f, -1 },           // -256
    { -0.5f * 0x1p-31f, 0 },              // -0 after rounding
    { -0.75f * 0x1p-31f, -1 },            // -1
    { -(0.5f - 0x1p-25f) * 0x1p-31f, 0 }, // just short of the tie: -0, where x + 1/2 would round to -1
    { 0x1p-149f, 0 },                     // the smallest subnormal
    { -0x1p-149f, 0 },
    { 1.0f - 0x1p-23f, 0x7fffff },
    { 0.25f - 0x1p-26f, 0x1fffff }, // 2^21 - 1/8, its floor
};

// Floats of every kind the conversion can meet: the edge cases, values on and between the
// 24-bit steps, small values where the 32-bit rounding decides, and arbitrary bit patterns.
std::vector<float> testFloats (size_t count, unsigned seed)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random (seed);
    // Reaches past full scale on both sides, so a good part of these values clip.
    std::uniform_real_distribution<float> wide (-1.6f, 1.6f);
    // Goes one step beyond full scale at either end, as the 16-bit range below does, so the limits
    // themselves and their outer neighbours can come up.
    std::uniform_int_distribution<int32_t> step (-0x800001, 0x800001);
    std::uniform_int_distribution<int32_t> step16 (-0x8001, 0x8001);
    std::uniform_int_distribution<int> exponent (-60, -8);
    std::uniform_int_distribution<uint32_t> bits;

    std::vector<float> values;
    // The edge cases come first and the list is cut to count at the end, so a short run holds only
    // the first of them: a count of 1 gives just 0.0f.
    for (const auto& edge : kEdgeCases)
        values.push_back (edge.x);
    while (values.size() < count)
    {
        // Each pass adds one value, so the remainder goes round the six kinds in turn and each
        // gets an equal share of a long run.
        switch (values.size() % 6)
        {
            case 0:
                values.push_back (wide (random));
                break;
            case 1:
                // A 24-bit step moved by up to two halves of the 32-bit integer, since 2^-32 times
                // 2^31 is 1/2. The remainder minus 2 wraps round as unsigned, and the cast to int
                // brings it back to -2 to 2. From steps of about 2^15 the float starts to lose the
                // offset to its own rounding.
                values.push_back ((float) step (random) * 0x1p-23f + (float) (int) (bits (random) % 5 - 2) * 0x1p-32f);
                break;
            case 2:
                values.push_back (std::ldexp (wide (random), exponent (random)));
                break;
            case 3:
                // Times 2^31 this is a whole number and a half, a tie the rounding must settle to
                // even: 254.5 goes to 254 and 255.5 to 256.
                values.push_back (((float) step (random) + 0.5f) * 0x1p-31f);
                break;
            case 4:
                // A 16-bit step moved by up to two halves of a 24-bit step. One 16-bit step less
                // one such half is 65408 after scaling, which gives 255 in 24 bits and 0 in 16,
                // where the step itself gives 256 and 1.
                values.push_back ((float) step16 (random) * 0x1p-15f + (float) (int) (bits (random) % 5 - 2) * 0x1p-24f);
                break;
            default:
            {
                // Covers what arithmetic seldom makes: NaNs with odd payloads, infinities,
                // subnormals. The memcpy takes the bits over as they are.
                const auto pattern = bits (random);
                float x;
                std::memcpy (&x, &pattern, sizeof x);
                values.push_back (x);
            }
        }
    }
    values.resize (count);
    return values;
}

struct Target
{
    int64_t target;
    const char* name;
};

// Listed from the widest vectors down to none; the tests pass over those that are not available.
const Target kTargets[]{ { HWY_AVX3, "AVX-512" }, { HWY_AVX2, "AVX2" }, { HWY_SSE4, "SSE4" }, { HWY_SSSE3, "SSSE3" }, { HWY_SCALAR, "scalar" } };

TEST (RenderPcmConversion, EdgeValuesGiveTheIntegersOfTheScaling)
{
    for (const auto& target : kTargets)
    {
        // Made anew in each pass, so one target's object is gone before the next one's is made.
        const kavex::test::ScopedHighwayTarget only (target.target);
        if (! only.isAvailable())
            continue;

        for (const auto format : kFormats)
            for (const auto& edge : kEdgeCases)
            {
                // The signed shift is a floor here as well: -1 in 24 bits stays -1 in 16, not 0.
                const auto expected = format.bytesPerSample == 2 ? edge.expected >> 8 : edge.expected;
                FullScaleExcess clipping;
                const auto bytes = convertedBytes ({ edge.x }, 1, format, clipping);
                EXPECT_EQ (sampleAt (bytes, 0, format), expected) << target.name << ", " << describe (format) << ": x = " << edge.x;
                // libsndfile is held to the table too, so a failure tells whether the renderer's
                // conversion or the reference has moved.
                EXPECT_EQ (sampleAt (libsndfileBytes ({ edge.x }, 1, format), 0, format), expected) << "libsndfile, " << describe (format) << ": x = " << edge.x;
            }
    }
}

TEST (RenderPcmConversion, FloatsAreWrittenAsLibsndfileWritesThemAndTheClippedOnesCounted)
{
    for (const auto& target : kTargets)
    {
        const kavex::test::ScopedHighwayTarget only (target.target);
        if (! only.isAvailable())
            continue;

        for (const int numChannels : { 1, 2 })
            for (const auto format : kFormats)
                // Runs shorter than a vector, across a pass's chunk, and long.
                for (const int numFrames : { 1, 3, 17, 255, 256, 257, 700, 20000 })
                {
                    // The seed depends on the length, channels and format but not on the target,
                    // so every instruction set converts the same floats.
                    const auto floats = testFloats ((size_t) (numFrames * numChannels), (unsigned) (numFrames + 7 * numChannels + 3 * format.bytesPerSample + format.bigEndian));
                    FullScaleExcess clipping;
                    const auto bytes = convertedBytes (floats, numChannels, format, clipping);
                    const auto expected = libsndfileBytes (floats, numChannels, format);
                    ASSERT_EQ (bytes.size(), expected.size());
                    // Goes sample by sample first, because this failure names the float and its
                    // place, which a comparison of whole vectors would not.
                    for (size_t i = 0; i < floats.size(); ++i)
                        ASSERT_EQ (sampleAt (bytes, i, format), sampleAt (expected, i, format))
                            << target.name << ", " << numChannels << " channels, " << describe (format) << ", "
                            << numFrames << " frames: x = " << floats[i] << " at " << i;
                    EXPECT_EQ (bytes, expected);

                    // Counts again, independently, what the conversion reported. Only magnitudes
                    // above 1.0 count, so 1.0 itself does not, though its integer is clipped by
                    // one. NaN fails the comparison and is left out of both numbers, while an
                    // infinity is counted and becomes the peak. The first 17 test floats hold 7
                    // such samples.
                    FullScaleExcess beyond;
                    for (const float x : floats)
                        if (std::abs (x) > 1.0f)
                            beyond = { beyond.samples + 1, std::max (beyond.peak, std::abs (x)) };
                    EXPECT_EQ (clipping.samples, beyond.samples) << target.name << ", " << numFrames << " frames";
                    EXPECT_EQ (clipping.peak, beyond.peak) << target.name << ", " << numFrames << " frames";
                }
    }
}

TEST (RenderPcmConversion, BytesAreReadAsLibsndfileReadsThem)
{
    for (const auto& target : kTargets)
    {
        const kavex::test::ScopedHighwayTarget only (target.target);
        if (! only.isAvailable())
            continue;

        // Seeded again for each target, so all of them read the same bytes.
        std::mt19937 random (11);
        for (const int numChannels : { 1, 2 })
            for (const auto format : kFormats)
                for (const int numFrames : { 1, 3, 4, 6, 9, 1001 })
                {
                    const auto width = (size_t) format.bytesPerSample;
                    std::vector<unsigned char> bytes ((size_t) (numFrames * numChannels) * width);
                    for (auto& b : bytes)
                        b = (unsigned char) random();

                    // Full scale, its negative, one step either side of zero, half scale.
                    const int32_t fullScale = 1 << (8 * width - 1);
                    const int32_t edges[]{ fullScale - 1, -fullScale, 1, -1, 0, fullScale / 2 };
                    // The shortest runs have fewer samples than there are edges: one mono frame
                    // holds only the first.
                    const auto numEdges = std::min (std::size (edges), bytes.size() / width);
                    // Stores each edge in the format's byte order, the reverse of sampleAt. The
                    // cast to unsigned keeps the two's complement bits, so -1 becomes a sample of
                    // 0xff bytes.
                    for (size_t i = 0; i < numEdges; ++i)
                        for (size_t k = 0; k < width; ++k)
                            bytes[i * width + k] = (unsigned char) ((uint32_t) edges[i] >> (8 * (format.bigEndian ? width - 1 - k : k)));

                    // Leaves pcmToFloat kPcmSlack bytes it may read past the last sample.
                    // libsndfile gets the unpadded bytes, so a guard byte that found its way into
                    // a sample would show as a difference.
                    auto padded = bytes;
                    padded.resize (bytes.size() + kavex::render::kPcmSlack, kGuard);
                    // One float more per channel than there are frames. No sample can become 7.0f,
                    // as they all lie from -1 to just under 1, so a changed value can only be a
                    // write past the end.
                    std::vector<std::vector<float>> planar ((size_t) numChannels, std::vector<float> ((size_t) numFrames + 1, 7.0f));
                    float* channels[2]{ planar[0].data(), planar.back().data() };
                    kavex::render::pcmToFloat (padded.data(), format, channels, numChannels, numFrames);

                    const auto expected = libsndfileFloats (bytes, numChannels, format);
                    for (size_t i = 0; i < expected.size(); ++i)
                    {
                        const float got = planar[i % (size_t) numChannels][i / (size_t) numChannels];
                        // Compares bits, since == takes 0.0f and -0.0f for equal.
                        ASSERT_EQ (std::memcmp (&got, &expected[i], sizeof got), 0)
                            << target.name << ", " << numChannels << " channels, " << describe (format) << ": " << got << " for libsndfile's " << expected[i] << " at " << i;
                        // Reading divides by 2^23 or 2^15, so the lowest integer is exactly -1.0
                        // and the highest one step short of 1.0. Both are exact in a float, so
                        // plain equality holds.
                        if (i < numEdges)
                            EXPECT_EQ (got, (float) edges[i] / (float) fullScale) << describe (format) << ", sample " << i;
                    }
                    for (const auto& channel : planar)
                        EXPECT_EQ (channel.back(), 7.0f) << "written past the frames";
                }
    }
}

// The whole program: a 16 or 24-bit OUT holds, sample for sample, what libsndfile makes of
// the same render in 32-bit float, clipped samples and the quiet tail included.
TEST (RenderPcmConversion, IntegerOutIsTheFloatRenderAsLibsndfileWritesIt)
{
    using namespace kavex::test::render;
    const kavex::test::TemporaryFolder folder, home;

    for (const int numChannels : { 1, 2 })
    {
        // Loud enough at +12 dB out to clip, then fading to where the last bits decide.
        auto signal = kavex::test::makeTestSignal (numChannels, 30000, 48000.0);
        // The gain falls evenly in decibels, from 1 through 10^-3 halfway to nearly 10^-6 at the
        // end, -120 dB.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int n = 0; n < signal.getNumSamples(); ++n)
                signal.setSample (ch, n, signal.getSample (ch, n) * std::pow (10.0f, -6.0f * (float) n / (float) signal.getNumSamples()));
        const auto in = folder.getChildFile ("in.wav");
        writeAudioFile (in, signal, 48000.0, Container::wav, 24);

        const auto floats = folder.getChildFile ("float.wav");
        // Shared by the float render and the integer ones, so that the sample format is all that
        // differs between them.
        const std::vector<std::string> settings{ "--set", "drive=90", "--set", "output=12", "--set", "quality=8x" };
        auto arguments = settings;
        arguments.insert (arguments.end(), { "--bits", "32f", arg (in), arg (floats) });
        ASSERT_EQ (runRenderer (arguments, home.getFolder()).exitCode, 0);
        const auto rendered = readAudioFile (floats).samples;

        // Frame by frame, the order libsndfileBytes and sampleAt count samples in.
        std::vector<float> interleaved;
        for (int n = 0; n < rendered.getNumSamples(); ++n)
            for (int ch = 0; ch < numChannels; ++ch)
                interleaved.push_back (rendered.getSample (ch, n));

        for (const int bits : { 24, 16 })
            for (const char* name : { "out.wav", "out.aiff" })
            {
                SCOPED_TRACE (std::to_string (numChannels) + " channels, " + std::to_string (bits) + "-bit " + name);
                // Little-endian for the AIFF as well: the order only has to be the same for
                // libsndfileBytes and sampleAt, since the files are compared by sample value and
                // not by byte.
                const PcmFormat format{ bits / 8, false };
                const auto expected = libsndfileBytes (interleaved, numChannels, format);
                const auto out = folder.getChildFile (name);
                arguments = settings;
                arguments.insert (arguments.end(), { "--bits", std::to_string (bits), arg (in), arg (out) });
                const auto run = runRenderer (arguments, home.getFolder());
                ASSERT_EQ (run.exitCode, 0) << run.standardError;
                // Makes sure the render did clip; otherwise the comparison below would say nothing
                // about clipped samples.
                EXPECT_NE (run.standardError.find ("samples beyond full scale"), std::string::npos);

                const auto written = readAudioFile (out).samples;
                ASSERT_EQ (written.getNumSamples(), rendered.getNumSamples());
                // Multiplying by 2^23 or 2^15 turns the floats read back into the integers in the
                // file. This loses nothing, as a float holds 24-bit integers exactly: 1 - 2^-23
                // comes back as 8388607.
                for (size_t i = 0; i < interleaved.size(); ++i)
                    ASSERT_EQ (written.getSample ((int) (i % (size_t) numChannels), (int) (i / (size_t) numChannels)) * (float) (1 << (bits - 1)), (float) sampleAt (expected, i, format))
                        << "sample " << i << " of the float render " << interleaved[i];
            }
    }
}
} // namespace
