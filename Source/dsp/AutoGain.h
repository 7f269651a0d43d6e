#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace kavex::dsp
{
// Automatic make-up gain, per sample: the clip output's mean square against that of the
// input delayed by the wet path's latency, so that both measure the same stretch of signal
// whatever the host's block size; their ratio, clamped, glides with a 250 ms time constant.
class AutoGain
{
public:
    static constexpr float kTimeConstantSeconds = 0.25f;
    // The mean squares are measured over a shorter time than the factor's own glide, so
    // that the two in a row still follow a level change on the 250 ms scale.
    static constexpr float kMeasureSeconds = 0.05f;
    static constexpr float kMinRatio = 0.35f, kMaxRatio = 2.8f;
    // Input samples this quiet or quieter (per channel) are silence: the gain keeps what
    // it had through them, and through a passage's delayed tail after them.
    static constexpr float kSilentPower = 1.0e-10f;

    void prepare (float sampleRate, int latencySamples);
    void reset() noexcept;

    // inputPower and clipPower: per sample, summed over numChannels channels. Writes the
    // factor for each sample into gain. Runs whether or not the gain is applied, so that
    // switching it on takes effect at once with an adapted value.
    void process (const float* inputPower, const float* clipPower, float* gain, int numSamples, int numChannels) noexcept;

    // process in passes, for a caller that steps the factor in a loop of its own beside
    // another recursion; only once primed, when the measuring no longer depends on the
    // factor. measure writes the means per sample, ratios what the factor then glides to
    // (0 where it holds), and Glide steps it. The arithmetic is process's, but for the
    // division and the square root, the slowest steps, taken four samples at a time,
    // which round as a float alone does.
    void measure (const float* inputPower, const float* clipPower, float* meanInputs, float* meanClips, int numSamples, int numChannels) noexcept;
    static void ratios (const float* inputPower, const float* meanInputs, const float* meanClips, float* ratio, int numSamples, int numChannels) noexcept;
    struct Glide
    {
        float f, cf;
        float next (float ratio) noexcept
        {
            if (ratio > 0.0f)
                f = cf * f + (1.0f - cf) * ratio;
            return f;
        }
    };
    Glide beginGlide() const noexcept { return { factor, factorCoefficient }; }
    void end (const Glide& glide) noexcept { factor = glide.f; }

    float getFactor() const noexcept { return factor; }
    // The delayed input powers are all +0: through silence nothing of the gain's moves but
    // the line, which then holds the same whatever its position.
    bool isAtRest() const noexcept;
    // Whether the start-up average has handed over to the plain glide.
    bool isPrimed() const noexcept { return primed; }

private:
    // The gain's step with its state taken out into locals, handed back with end: the
    // output row could alias the members.
    class Run
    {
    public:
        // The factor for one more sample.
        float next (float inputPower, float clipPower) noexcept
        {
            if (measure (inputPower, clipPower))
            {
                if (mc > silentPower)
                {
                    const float ratio = ratioOf (mi, mc);

                    if (! primedNow)
                    {
                        // Each ratio counts as much as its measurement has settled: the first
                        // samples of the wet path's onset say little about the level.
                        const float weight = (1.0f - cf) * measured;
                        weights = cf * weights + weight;
                        weightLeft = cf * weightLeft + (1.0f - cf) * measureLeft;
                        f += weight / weights * (ratio - f);
                        primedNow = weightLeft <= kPrimedDeficit;
                    }
                    else
                    {
                        f = cf * f + (1.0f - cf) * ratio;
                    }
                }
            }
            return f;
        }

        // The means' step for one more sample; whether the input was loud enough to move them.
        bool measure (float inputPower, float clipPower) noexcept
        {
            line[pos] = inputPower;
            if (++pos == lineLength)
                pos = 0;
            const float delayedInputPower = line[pos];

            if (! (inputPower > silentPower))
                return false;

            mi = cm * mi + (1.0f - cm) * delayedInputPower;
            mc = cm * mc + (1.0f - cm) * clipPower;
            if (! primedNow)
            {
                measured = cm * measured + (1.0f - cm);
                measureLeft *= cm;
            }
            return true;
        }

    private:
        friend class AutoGain;
        float* line;
        int lineLength, pos;
        float cm, cf, silentPower;
        float mi, mc, f, measured, measureLeft, weights, weightLeft;
        bool primedNow;
    };
    // numChannels: the channels the powers are summed over.
    Run begin (int numChannels) noexcept;
    void end (const Run&) noexcept;

    static float ratioOf (float meanInputPower, float meanClipPower) noexcept
    {
        return juce::jlimit (kMinRatio, kMaxRatio, std::sqrt (meanInputPower / meanClipPower));
    }

    // Once the ratios' weight is this close to 1 the average has become the plain glide.
    static constexpr float kPrimedDeficit = 1.0f / 4096.0f;

    std::vector<float> inputPowerLine;
    int writePos = 0;
    float measureCoefficient = 0.0f, factorCoefficient = 0.0f;
    float meanInput = 0.0f, meanClip = 0.0f;
    // The factor starts as the weighted average of the ratios seen so far rather than
    // gliding up from unity, until their weight reaches 1. Each weight is kept twice: as
    // itself, exact while it is small, and as its distance from 1, which decides the
    // hand-over; near 1 a weight's own steps fall below its rounding and it would stall
    // short of the hand-over for ever.
    float measureWeight = 0.0f, measureDeficit = 1.0f, weightSum = 0.0f, weightDeficit = 1.0f;
    bool primed = false;
    float factor = 1.0f;
};
} // namespace kavex::dsp
