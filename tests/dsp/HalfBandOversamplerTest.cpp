/*
 * Checks the up and down paths of the half-band oversampler, against JUCE's polyphase IIR
 * oversampling within a relative error and against its own other configurations bit for bit. The
 * comparing tests send signals through in chunks of changing length: up, a tanh written into the
 * oversampled rows, then down from those same rows. Filter states and held samples carry over from
 * chunk to chunk, so both sides of a comparison must get the same samples in the same calls. The
 * last two tests look at the state itself: when it counts as at rest, and that a reset clears it.
 */
#include "dsp/HalfBandOversampler.h"
#include "support/HighwayTarget.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using kavex::dsp::HalfBandOversampler;
using JuceOversampling = juce::dsp::Oversampling<float>;

// Every oversampler that runs the chunks is prepared for this size, and the chunk buffers have
// this length, so no entry of kChunks may exceed it.
constexpr int kMaximumBlock = 512;
constexpr int kLength = 6000;
// Chunk sizes cycled through: from a single sample to the prepared maximum.
constexpr int kChunks[] = { 1, 2, 3, 17, 64, 1, 255, kMaximumBlock, 5, 100, kMaximumBlock - 1 };

// The order matters: caseName uses the value as an index into its table of names.
enum class Signal
{
    noise,
    sineNearBandEdge,
    impulse
};

// Gives each channel content of its own, so that mixed-up channels show as a difference: noise
// from the seeds 99, 100 and so on, sines at 0.46, 0.45, 0.44 and 0.43 of the rate, impulses at
// samples 37 to 40. The seeds are fixed, so every call with the same arguments returns the same
// samples.
std::vector<float> makeSignal (Signal kind, int channel)
{
    std::vector<float> x ((size_t) kLength, 0.0f);
    juce::Random random (99 + channel);

    for (int n = 0; n < kLength; ++n)
        switch (kind)
        {
            case Signal::noise:
                // Maps the random 0 .. 1 to -0.7 .. 0.7.
                x[(size_t) n] = 0.7f * (2.0f * random.nextFloat() - 1.0f);
                break;
            case Signal::sineNearBandEdge:
                // 0.46 of the base rate: just inside the first stage's transition band.
                x[(size_t) n] = 0.8f * (float) std::sin (2.0 * M_PI * (0.46 - 0.01 * channel) * n + 0.3);
                break;
            case Signal::impulse:
                // Samples 37 to 40 fall in the middle of the fifth chunk, which covers 23 to 86,
                // so the response runs on over the chunk borders that follow.
                x[(size_t) n] = n == 37 + channel ? 1.0f : 0.0f;
                break;
        }

    return x;
}

// The root of the error's energy over the expected energy; the length cancels out. An actual
// signal 0.1 % too loud gives 0.001. The expected signal must not be silent, as the division would
// then have a zero below it, and the actual one must be at least as long.
double relativeRmsError (const std::vector<float>& actual, const std::vector<float>& expected)
{
    double error = 0.0, power = 0.0;
    for (size_t n = 0; n < expected.size(); ++n)
    {
        error += juce::square ((double) actual[n] - (double) expected[n]);
        power += juce::square ((double) expected[n]);
    }
    return std::sqrt (error / power);
}

using Case = std::tuple<int /*stages*/, int /*channels*/, HalfBandOversampler::Kernel, Signal>;

class HalfBandOversamplerMatchesJuce : public ::testing::TestWithParam<Case>
{
};

TEST_P (HalfBandOversamplerMatchesJuce, UpAndDownWithinOneMillionthRelativeRms)
{
    const auto [numStages, numChannels, kernel, kind] = GetParam();
    const auto factor = 1 << numStages;

    // JUCE takes the exponent of two here, so 3 means 8x, the same count of stages as ours. The
    // last two arguments turn its maximum-quality filters off and its whole-sample latency on.
    JuceOversampling reference ((size_t) numChannels, (size_t) numStages, JuceOversampling::filterHalfBandPolyphaseIIR, false, true);
    reference.initProcessing (kMaximumBlock);
    HalfBandOversampler oversampler (numChannels, numStages, kernel);
    oversampler.prepare (kMaximumBlock);

    // JUCE reports the latency as a float, even when it is a whole number.
    EXPECT_EQ (oversampler.getLatencyInSamples(), juce::roundToInt (reference.getLatencyInSamples()));
    EXPECT_EQ (oversampler.getFactor(), (int) reference.getOversamplingFactor());

    // The oversampled rows grow chunk by chunk, while the base-rate ones have their full length
    // from the start and are filled at the chunk's position.
    std::vector<std::vector<float>> input, upExpected, upActual, downExpected, downActual;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        input.push_back (makeSignal (kind, ch));
        upExpected.emplace_back();
        upActual.emplace_back();
        downExpected.emplace_back ((size_t) kLength);
        downActual.emplace_back ((size_t) kLength);
    }

    juce::AudioBuffer<float> chunk (numChannels, kMaximumBlock), referenceChunk (numChannels, kMaximumBlock);

    // One round of kChunks is 1471 samples, so 6000 take four rounds and a part of a fifth, whose
    // last chunk is cut from 255 to the 28 samples left.
    for (int start = 0, c = 0; start < kLength; ++c)
    {
        const auto n = juce::jmin (kChunks[(size_t) c % std::size (kChunks)], kLength - start);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            chunk.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
            referenceChunk.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
        }

        // A view of the first n samples only. JUCE takes the chunk's length from it, and the down
        // pass below writes its result back through it.
        juce::dsp::AudioBlock<float> referenceBlock (referenceChunk.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
        auto referenceUp = reference.processSamplesUp (referenceBlock);
        const auto up = oversampler.processSamplesUp (chunk.getArrayOfReadPointers(), n);
        // Checked before the rows are read, since the copies below take n * factor samples from
        // each.
        ASSERT_EQ ((int) referenceUp.getNumSamples(), n * factor);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* const expected = referenceUp.getChannelPointer ((size_t) ch);
            auto* const actual = up[(size_t) ch];
            // Copied before the tanh overwrites the rows in place.
            upExpected[(size_t) ch].insert (upExpected[(size_t) ch].end(), expected, expected + n * factor);
            upActual[(size_t) ch].insert (upActual[(size_t) ch].end(), actual, actual + n * factor);

            // The same non-linear step on both, so that the down path is heard on its own.
            for (int i = 0; i < n * factor; ++i)
            {
                // The tanh adds harmonics above the base band, which gives the down filters
                // something to remove.
                expected[i] = std::tanh (2.0f * expected[i]);
                actual[i] = std::tanh (2.0f * actual[i]);
            }
        }

        // Both overwrite the chunk that held the input, so the next turn has to copy fresh input
        // in.
        reference.processSamplesDown (referenceBlock);
        oversampler.processSamplesDown (chunk.getArrayOfWritePointers(), n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            std::copy (referenceChunk.getReadPointer (ch), referenceChunk.getReadPointer (ch) + n, downExpected[(size_t) ch].begin() + start);
            std::copy (chunk.getReadPointer (ch), chunk.getReadPointer (ch) + n, downActual[(size_t) ch].begin() + start);
        }

        start += n;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Taken over the whole run, the filters' start from silence included, and for each channel
        // by itself, so that one bad channel is not averaged away.
        EXPECT_LT (relativeRmsError (upActual[(size_t) ch], upExpected[(size_t) ch]), 1.0e-6) << "up, channel " << ch;
        EXPECT_LT (relativeRmsError (downActual[(size_t) ch], downExpected[(size_t) ch]), 1.0e-6) << "down, channel " << ch;
    }
}

// GoogleTest wants names that are unique and made of letters, digits and underscores. Three
// stages, four channels, the scalar kernel and an impulse give 8xFourChannelsScalarImpulse. The
// kernel part tells only vector from the rest, which is enough for the two kernels listed below.
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    const auto [numStages, numChannels, kernel, kind] = info.param;
    static const char* const kSignals[] = { "Noise", "SineNearBandEdge", "Impulse" };
    return std::to_string (1 << numStages) + "x" + (numChannels == 1 ? "Mono" : (numChannels == 2 ? "Stereo" : "FourChannels")) + (kernel == HalfBandOversampler::Kernel::vector ? "Vector" : "Scalar") + kSignals[(int) kind];
}

INSTANTIATE_TEST_SUITE_P (EveryFactor, HalfBandOversamplerMatchesJuce,
    ::testing::Combine (::testing::Values (1, 2, 3), ::testing::Values (1, 2, 4),
        ::testing::Values (HalfBandOversampler::Kernel::vector, HalfBandOversampler::Kernel::scalar),
        ::testing::Values (Signal::noise, Signal::sineNearBandEdge, Signal::impulse)),
    caseName);

// Four channels run in wider vectors, or in two vectors side by side, than two: each of
// them must still come out bit for bit as through a two-channel oversampler of its own, on
// every instruction set and on the scalar kernel, in chunks of any length.
TEST (HalfBandOversampler, FourChannelsAreTwoStereoOversamplersBitForBit)
{
    // The 0 is no instruction set: it marks the turn of the scalar kernel.
    for (const int64_t target : { (int64_t) HWY_SSE4, (int64_t) HWY_AVX2, (int64_t) HWY_AVX3, (int64_t) 0 })
    {
        // Stays in scope for the whole turn, so that building, preparing and processing all happen
        // under it. The scalar turn has to pass some target too, and skips the question whether it
        // is available.
        const kavex::test::ScopedHighwayTarget only (target != 0 ? target : HWY_SSE4);
        if (target != 0 && ! only.isAvailable())
            continue;
        const auto kernel = target != 0 ? HalfBandOversampler::Kernel::vector : HalfBandOversampler::Kernel::scalar;

        for (int numStages = 1; numStages <= 3; ++numStages)
        {
            // Channels 0 and 1 of the four go to first, 2 and 3 to second: ch / 2 picks the
            // oversampler and ch % 2 the channel in it, so channel 3 is channel 1 of second.
            HalfBandOversampler four (4, numStages, kernel), first (2, numStages, kernel), second (2, numStages, kernel);
            for (auto* os : { &four, &first, &second })
                os->prepare (kMaximumBlock);

            std::vector<std::vector<float>> input;
            for (int ch = 0; ch < 4; ++ch)
                input.push_back (makeSignal (ch % 2 == 0 ? Signal::noise : Signal::sineNearBandEdge, ch));

            juce::AudioBuffer<float> all (4, kMaximumBlock), pairs[2] = { { 2, kMaximumBlock }, { 2, kMaximumBlock } };
            for (int start = 0, c = 0; start < kLength; ++c)
            {
                const auto n = juce::jmin (kChunks[(size_t) c % std::size (kChunks)], kLength - start);
                for (int ch = 0; ch < 4; ++ch)
                {
                    all.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
                    pairs[ch / 2].copyFrom (ch % 2, 0, input[(size_t) ch].data() + start, n);
                }

                const auto up = four.processSamplesUp (all.getArrayOfReadPointers(), n);
                const decltype (up) pairUp[2] = { first.processSamplesUp (pairs[0].getArrayOfReadPointers(), n), second.processSamplesUp (pairs[1].getArrayOfReadPointers(), n) };
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < n * four.getFactor(); ++i)
                    {
                        // An ASSERT ends the test at the first differing sample; later ones would
                        // mostly repeat it, as the filters feed back.
                        ASSERT_EQ (up[(size_t) ch][i], pairUp[ch / 2][(size_t) (ch % 2)][i]) << hwy::TargetName (target) << ", up, channel " << ch;
                        // Computed once and stored in both rows, so the down stages start from
                        // identical input.
                        up[(size_t) ch][i] = pairUp[ch / 2][(size_t) (ch % 2)][i] = std::tanh (2.0f * up[(size_t) ch][i]);
                    }

                // The down pass takes no input argument: it reads the rows just written, so it
                // must follow its own up pass with the same n.
                four.processSamplesDown (all.getArrayOfWritePointers(), n);
                first.processSamplesDown (pairs[0].getArrayOfWritePointers(), n);
                second.processSamplesDown (pairs[1].getArrayOfWritePointers(), n);
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (all.getSample (ch, i), pairs[ch / 2].getSample (ch % 2, i)) << hwy::TargetName (target) << ", down, channel " << ch;

                start += n;
            }
        }
    }
}

// The vector kernels run every stage of a direction in one pass: each sample must come
// out bit for bit as through the stages one after the other, with the wet pair held, on
// every instruction set, for one, two and four channels, in chunks of any length.
TEST (HalfBandOversampler, EveryStageInOnePassIsStageByStageBitForBit)
{
    for (const int64_t target : { (int64_t) HWY_SSE4, (int64_t) HWY_AVX2, (int64_t) HWY_AVX3 })
    {
        const kavex::test::ScopedHighwayTarget only (target);
        if (! only.isAvailable())
            continue;

        for (const int numChannels : { 1, 2, 4 })
            for (int numStages = 1; numStages <= 3; ++numStages)
            {
                HalfBandOversampler fused (numChannels, numStages, HalfBandOversampler::Kernel::vector),
                    byStage (numChannels, numStages, HalfBandOversampler::Kernel::vectorStageByStage);
                // Holds two channels by one oversampled sample less than the factor: 1, 3 or 7
                // samples for one, two or three stages. Mono gets the same call, with a held count
                // above its channel count.
                for (auto* os : { &fused, &byStage })
                    os->prepare (kMaximumBlock, 2, (1 << numStages) - 1);

                juce::AudioBuffer<float> a (numChannels, kMaximumBlock), b (numChannels, kMaximumBlock);
                std::vector<std::vector<float>> input;
                for (int ch = 0; ch < numChannels; ++ch)
                    input.push_back (makeSignal (ch % 2 == 0 ? Signal::noise : Signal::sineNearBandEdge, ch));

                for (int start = 0, c = 0; start < kLength; ++c)
                {
                    const auto n = juce::jmin (kChunks[(size_t) c % std::size (kChunks)], kLength - start);
                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        a.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
                        b.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
                    }

                    const auto upA = fused.processSamplesUp (a.getArrayOfReadPointers(), n);
                    const auto upB = byStage.processSamplesUp (b.getArrayOfReadPointers(), n);
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < n * fused.getFactor(); ++i)
                        {
                            ASSERT_EQ (upA[(size_t) ch][i], upB[(size_t) ch][i]) << hwy::TargetName (target) << ", up, " << numChannels << " channels, " << numStages << " stages";
                            // Written through the returned pointers into both oversamplers. The
                            // hold is applied after this, inside the down pass, so the comparison
                            // below covers it as well.
                            upA[(size_t) ch][i] = upB[(size_t) ch][i] = std::tanh (2.0f * upA[(size_t) ch][i]);
                        }

                    fused.processSamplesDown (a.getArrayOfWritePointers(), n);
                    byStage.processSamplesDown (b.getArrayOfWritePointers(), n);
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < n; ++i)
                            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << hwy::TargetName (target) << ", down, " << numChannels << " channels, " << numStages << " stages";
                    start += n;
                }
            }
    }
}

// Held channels come out of the down stages as if their oversampled signal had gone
// through a delay of the hold between up and down, in chunks of any length; the others
// as without a hold, bit for bit.
TEST (HalfBandOversampler, HeldChannelsAreDelayedByTheHoldBetweenUpAndDown)
{
    // With three stages the holds are 1, 7 and 24 oversampled samples. The last is three base
    // samples, more than a chunk of one or two brings, so held samples must then survive several
    // calls.
    for (int numStages = 1; numStages <= 3; ++numStages)
        for (const int hold : { 1, (1 << numStages) - 1, 3 << numStages })
        {
            // Only held knows of the hold; the test delays the first two channels of plain by
            // hand.
            HalfBandOversampler held (4, numStages), plain (4, numStages);
            held.prepare (kMaximumBlock, 2, hold);
            plain.prepare (kMaximumBlock);

            // Filled with as many zeros as the hold, so the first samples out are silence, as they
            // must be from a freshly prepared oversampler.
            std::vector<std::vector<float>> input, delayLines (2, std::vector<float> ((size_t) hold, 0.0f));
            for (int ch = 0; ch < 4; ++ch)
                input.push_back (makeSignal (ch % 2 == 0 ? Signal::noise : Signal::sineNearBandEdge, ch));

            juce::AudioBuffer<float> a (4, kMaximumBlock), b (4, kMaximumBlock);
            for (int start = 0, c = 0; start < kLength; ++c)
            {
                const auto n = juce::jmin (kChunks[(size_t) c % std::size (kChunks)], kLength - start);
                for (int ch = 0; ch < 4; ++ch)
                {
                    a.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
                    b.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
                }

                const auto heldUp = held.processSamplesUp (a.getArrayOfReadPointers(), n);
                const auto plainUp = plain.processSamplesUp (b.getArrayOfReadPointers(), n);
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < n * plain.getFactor(); ++i)
                    {
                        // Shaped but not delayed here: held has to do that by itself. Channels 2
                        // and 3 get no delay on either side.
                        heldUp[(size_t) ch][i] = std::tanh (2.0f * heldUp[(size_t) ch][i]);
                        auto& x = plainUp[(size_t) ch][i];
                        x = std::tanh (2.0f * x);
                        if (ch < 2)
                        {
                            // A plain delay line of the hold, oldest first.
                            auto& line = delayLines[(size_t) ch];
                            // Pushing first makes the line one longer than the hold, so its front
                            // is the sample from exactly hold steps ago. With a hold of 1, {0}
                            // becomes {0, x}, gives out 0 and keeps {x} for the next step. As x
                            // refers to the row, the delayed sample replaces the fresh one there.
                            line.push_back (x);
                            x = line.front();
                            line.erase (line.begin());
                        }
                    }

                held.processSamplesDown (a.getArrayOfWritePointers(), n);
                plain.processSamplesDown (b.getArrayOfWritePointers(), n);
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << numStages << " stages, hold " << hold << ", channel " << ch << " at " << start + i;

                start += n;
            }
        }
}

// A held sample still to come out keeps the oversampler from rest, though every filter
// state is +0: the shaper wrote it after the up stages.
TEST (HalfBandOversampler, AHeldSampleStillToComeKeepsItFromRest)
{
    HalfBandOversampler oversampler (4, 3);
    // Eight oversampled samples come from each base sample, and the first two channels are held by
    // seven of them.
    oversampler.prepare (8, 2, 7);
    juce::AudioBuffer<float> buffer (4, 1);
    buffer.clear();

    const auto up = oversampler.processSamplesUp (buffer.getArrayOfReadPointers(), 1);
    // The last of this call's eight samples, on a held channel. With a hold of seven, the down
    // pass gets only seven old zeros and sample 0, so the 0.5 stays behind in the hold, to come
    // out as the seventh sample of the next call.
    up[1][7] = 0.5f;
    oversampler.processSamplesDown (buffer.getArrayOfWritePointers(), 1);
    EXPECT_FALSE (oversampler.isAtRest());

    // Seven oversampled samples later it has gone in; its echo dies out in the filters.
    for (int n = 0; n < 1000 && ! oversampler.isAtRest(); ++n)
    {
        // The buffer holds the last down pass's output; without clearing, the echo would be fed
        // back in as new input.
        buffer.clear();
        oversampler.processSamplesUp (buffer.getArrayOfReadPointers(), 1);
        oversampler.processSamplesDown (buffer.getArrayOfWritePointers(), 1);
        if (n == 0)
            EXPECT_FALSE (oversampler.isAtRest());
    }
    // The loop also ends after 1000 turns, so this tells whether rest was really reached.
    EXPECT_TRUE (oversampler.isAtRest());
}

TEST (HalfBandOversampler, ResetForgetsThePast)
{
    HalfBandOversampler oversampler (2, 3);
    oversampler.prepare (64);

    juce::AudioBuffer<float> buffer (2, 64);
    // The pattern 0.9, -0.4, -0.4 has a mean of about 0.03 beside its swing, so it leaves the
    // filters well away from zero.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 64; ++n)
            buffer.setSample (ch, n, n % 3 == 0 ? 0.9f : -0.4f);
    oversampler.processSamplesUp (buffer.getArrayOfReadPointers(), 64);
    oversampler.processSamplesDown (buffer.getArrayOfWritePointers(), 64);

    // The reset clears the oversampler's state, the clear below the first pass's output in the
    // buffer. With both gone, a nonzero sample could only come from the past.
    oversampler.reset();
    buffer.clear();
    const auto up = oversampler.processSamplesUp (buffer.getArrayOfReadPointers(), 64);
    for (int ch = 0; ch < oversampler.getNumChannels(); ++ch)
        for (int i = 0; i < 64 * 8; ++i)
            ASSERT_EQ (up[(size_t) ch][i], 0.0f);
    // Its input rows are all zero by now, so this shows that the down filters were reset as well.
    oversampler.processSamplesDown (buffer.getArrayOfWritePointers(), 64);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}
} // namespace
