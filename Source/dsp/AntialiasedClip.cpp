#include "AntialiasedClip.h"

#include <juce_core/juce_core.h>

namespace kavex::dsp
{
void AntialiasedClip::reset() noexcept
{
    previous[0] = previous[1] = 0.0f;
}

namespace
{
// The mean of the excess over the threshold along the line from b to a. Within one region
// (both inside, both above, both below) it is exactly the mean of the two ends, which
// needs no division and stays exact when a and b are close; across regions a - b is at
// least the distance to the threshold the line crosses.
inline float meanExcess (float a, float b, float threshold) noexcept
{
    const float ea = a - juce::jlimit (-threshold, threshold, a);
    const float eb = b - juce::jlimit (-threshold, threshold, b);
    const bool sameRegion = (ea > 0.0f) == (eb > 0.0f) && (ea < 0.0f) == (eb < 0.0f);
    return sameRegion ? 0.5f * (ea + eb) : 0.5f * (ea * ea - eb * eb) / (a - b);
}

template <typename AmountAt>
void clipGroups (float* const* channels, int numChannels, int numGroups, int groupSize, float* previous, const AmountAt& amountAt) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = channels[ch];
        float last = previous[ch];

        for (int g = 0; g < numGroups; ++g, x += groupSize)
        {
            const float amount = amountAt (g);
            const float q = juce::jlimit (0.0f, 1.0f, amount);
            const float threshold = AntialiasedClip::thresholdFor (amount);

            for (int n = 0; n < groupSize; ++n)
            {
                const float in = x[n];
                x[n] = in - q * meanExcess (in, last, threshold);
                last = in;
            }
        }

        previous[ch] = last;
    }
}
} // namespace

void AntialiasedClip::process (float* const* channels, int numChannels, int numSamples, float clipAmount) noexcept
{
    clipGroups (channels, numChannels, 1, numSamples, previous, [clipAmount] (int)
        { return clipAmount; });
}

void AntialiasedClip::process (float* const* channels, int numChannels, int numGroups, int samplesPerAmount, const float* clipAmount) noexcept
{
    clipGroups (channels, numChannels, numGroups, samplesPerAmount, previous, [clipAmount] (int g)
        { return clipAmount[g]; });
}
} // namespace kavex::dsp
