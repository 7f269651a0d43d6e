#pragma once

namespace kavex::dsp
{
// Condenses a block into the input level, output level and heat (0 .. 1 each), with
// attack and release ballistics per block; the input and output levels also per channel
// (a mono block gives its one channel's level to both sides).
class LevelMeters
{
public:
    static constexpr float kLevelAttackSeconds = 0.003f, kLevelReleaseSeconds = 0.3f;
    static constexpr float kHeatAttackSeconds = 0.006f, kHeatReleaseSeconds = 0.085f;
    // Heat per sample: 1 - exp (-|h - dry| (1.7 + 4.6 drive)).
    static constexpr float kHeatSlope = 1.7f, kHeatSlopePerDrive = 4.6f;
    static constexpr float kHeatPeakWeight = 0.85f, kHeatRmsWeight = 1.05f;

    struct Values
    {
        // input and output over both channels together, the others per channel.
        float input = 0.0f, output = 0.0f, heat = 0.0f;
        float inputLeft = 0.0f, inputRight = 0.0f, outputLeft = 0.0f, outputRight = 0.0f;
        // The block's largest sample magnitude per channel, without ballistics: what a
        // clip light and a peak hold need.
        float inputPeakLeft = 0.0f, inputPeakRight = 0.0f, outputPeakLeft = 0.0f, outputPeakRight = 0.0f;
    };

    void reset() noexcept;

    // Gathering over a block, chunk by chunk and channel by channel.
    void beginBlock() noexcept;
    // channel: 0 left, 1 right.
    void addInput (int channel, const float* x, int numSamples) noexcept { widen (in[channel & 1], x, numSamples); }
    void addOutput (int channel, const float* samples, int numSamples) noexcept { widen (out[channel & 1], samples, numSamples); }
    // h: the DC blocker's output, dry: the delayed dry signal.
    void addHeat (const float* h, const float* dry, float drive, int numSamples) noexcept;
    // The same for one or two channels at once, as for each in turn.
    void addHeat (const float* const* h, const float* const* dry, int numChannels, float drive, int numSamples) noexcept;
    // Whether a block of zeros heats as much as a block of nothing: a block with nothing
    // added reads as zeros for the levels, and for the heat where this holds.
    static bool heatOfSilenceIsZero() noexcept;
    // Moves the meters once; n = the block's samples times its channels (at most two).
    // The values stay until the next call: a reference, read field by field, spares the
    // copy of fields just written.
    const Values& endBlock (float sampleRate, int numSamples, int numChannels) noexcept;

private:
    struct Swing
    {
        float max = -1.0f, min = 1.0f;
    };

    static constexpr int kShortBlock = 8;

    // Extends a block's running peaks by numSamples more samples. A short block sample by
    // sample, where it is called: a vector search costs more in its call than it saves.
    static void widen (Swing& swing, const float* samples, int numSamples) noexcept
    {
        if (numSamples > kShortBlock)
        {
            widenLong (swing, samples, numSamples);
            return;
        }
        for (int n = 0; n < numSamples; ++n)
        {
            swing.max = swing.max < samples[n] ? samples[n] : swing.max;
            swing.min = samples[n] < swing.min ? samples[n] : swing.min;
        }
    }
    static void widenLong (Swing&, const float* samples, int numSamples) noexcept;

    // The meters that move by ballistics, side by side in two vectors of four lanes, so
    // that a block moves all of them in a few vector steps: the input, the output and the
    // input's left and right, then the output's left and right, the heat and a spare lane.
    // Lane by lane, the arithmetic is that of one float.
    using LaneVector = float __attribute__ ((vector_size (16)));
    static constexpr int kHeatLane = 2; // of the second vector

    // The ballistics' coefficients per lane for a block of numSamples at sampleRate, worked
    // out again only when either changes: a host keeps both for long stretches.
    struct Coefficients
    {
        int numSamples = -1;
        float sampleRate = 0.0f;
        LaneVector attack[2]{}, release[2]{};
    };
    const Coefficients& coefficientsFor (float sampleRate, int numSamples) noexcept;

    Swing in[2], out[2];
    float heatSumSquares = 0.0f, heatMax = 0.0f;
    LaneVector moving[2]{};
    Values meters;
    Coefficients coefficients;
};
} // namespace kavex::dsp
