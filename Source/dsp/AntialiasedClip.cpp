/*
 * Clips one or two channels in place, one after the other, by handing each channel's samples to
 * kavex::antialiasedClip together with its two-sample history, which links one block to the next
 * until reset zeroes it.
 */
#include "AntialiasedClip.h"

#include "Silence.h"
#include "VectorMath.h"

#include <juce_core/juce_core.h>

namespace kavex::dsp
{
void AntialiasedClip::reset() noexcept
{
    for (auto& channel : history)
        channel[0] = channel[1] = 0.0f;
}

bool AntialiasedClip::isAtRest() const noexcept
{
    return arePositiveZero (history[0][0], history[0][1], history[1][0], history[1][1]);
}

kavex::SettledClip AntialiasedClip::settledRun (float clipAmount) noexcept
{
    // An amount of 0.5 gives q 0.5 and threshold 1 - 0.34 = 0.66.
    return { juce::jlimit (0.0f, 1.0f, clipAmount), thresholdFor (clipAmount), { history[0], history[1] } };
}

void AntialiasedClip::process (float* const* channels, int numChannels, int numSamples, float clipAmount) noexcept
{
    const auto run = settledRun (clipAmount);
    for (int ch = 0; ch < numChannels; ++ch)
        kavex::antialiasedClip (channels[ch], numSamples, run.histories[ch], run.q, run.threshold);
}

void AntialiasedClip::process (float* const* channels, int numChannels, int numSamples, const float* amount, const float* threshold) noexcept
{
    // The caller limits the amounts here; only settledRun does so itself.
    for (int ch = 0; ch < numChannels; ++ch)
        kavex::antialiasedClip (channels[ch], numSamples, history[ch], amount, threshold);
}
} // namespace kavex::dsp
