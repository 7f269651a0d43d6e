#include "OversamplingStage.h"

#include <cmath>

namespace kavex::dsp
{
OversamplingStage::OversamplingStage()
    : path{ { { 4, 1 }, { 4, 2 }, { 4, 3 } }, {}, {}, {} }
{
}

void OversamplingStage::prepare (double sampleRate, int maximumBlockSize)
{
    maxLatency = 0;
    for (int i = 0; i < 3; ++i)
    {
        latency[i] = path.oversamplers[i].getLatencyInSamples() + OversampledShaper::kLatencySamples;
        maxLatency = juce::jmax (maxLatency, latency[i]);
    }

    // The wet channels are held for the rest of the shaper's base-rate sample.
    for (auto& oversampler : path.oversamplers)
        oversampler.prepare (maximumBlockSize, 2, OversampledShaper::holdSamples (oversampler.getFactor()));
    for (auto* lines : { path.wetPadding, path.dryPadding })
        for (int i = 0; i < 3; ++i)
            lines[i].prepare (maxLatency, maximumBlockSize);

    for (int i = 0; i < 3; ++i)
        path.shapers[i].prepare ((float) sampleRate, path.oversamplers[i].getFactor(), maximumBlockSize);

    for (auto* buffer : { &fadeBuffer, &fadeDryBuffer })
    {
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != maximumBlockSize)
            buffer->setSize (2, maximumBlockSize);
        buffer->clear();
    }

    holdSamples = juce::jmax (1, (int) std::ceil (sampleRate * kHoldSeconds));
    active = OversamplingFactor::x8;
    hold = 0;
    fading = false;
    crossfadePosition = 0;
    crossfadeLengthSamples = juce::jmax (1, (int) std::lround (sampleRate * kCrossfadeSeconds));
    crossfadeWarmupSamples = kCrossfadeWarmupSamples;
}

OversamplingFactor OversamplingStage::automaticChoice (OversamplingFactor current, float d) noexcept
{
    switch (current)
    {
        case OversamplingFactor::x2:
            return d > kUpFrom2x ? OversamplingFactor::x4 : OversamplingFactor::x2;
        case OversamplingFactor::x4:
            return d < kDownFrom4x ? OversamplingFactor::x2 : (d > kUpFrom4x ? OversamplingFactor::x8 : OversamplingFactor::x4);
        case OversamplingFactor::x8:
            break;
    }
    return d < kDownFrom8x ? OversamplingFactor::x4 : OversamplingFactor::x8;
}

void OversamplingStage::choose (OversamplingChoice choice, float driveTarget) noexcept
{
    // Every change, automatic or chosen, waits for the hold after the previous one.
    const auto wanted = choice == OversamplingChoice::automatic ? automaticChoice (active, driveTarget)
                                                                : (OversamplingFactor) (int) choice;
    if (wanted != active && hold <= 0)
    {
        startUsing (wanted);
        hold = holdSamples;
    }
}

void OversamplingStage::advanceHold (int numSamples) noexcept
{
    if (hold >= 1)
        hold = juce::jmax (0, hold - numSamples);
}

bool OversamplingStage::isAtRest() const noexcept
{
    const int i = index (active);
    return ! fading && path.oversamplers[i].isAtRest() && path.shapers[i].isAtRest() && path.wetPadding[i].isSilent() && path.dryPadding[i].isSilent();
}

void OversamplingStage::startUsing (OversamplingFactor factor) noexcept
{
    // The outgoing path keeps running for the crossfade; the new one starts clean.
    fadingFrom = active;
    fading = true;
    active = factor;
    crossfadePosition = 0;
    path.oversamplers[index (factor)].reset();
    path.wetPadding[index (factor)].reset();
    path.dryPadding[index (factor)].reset();
    path.shapers[index (factor)].reset();
}

void OversamplingStage::run (OversamplingFactor factor, const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& drySource,
    juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& dryDestination, int numSamples, const OversampledShaper::Controls& controls) noexcept
{
    auto& os = path.oversamplers[index (factor)];
    const float* const in[4] = { source.getReadPointer (0), source.getReadPointer (1), drySource.getReadPointer (0), drySource.getReadPointer (1) };
    const auto up = os.processSamplesUp (in, numSamples);

    path.shapers[index (factor)].process (up.data(), numSamples * os.getFactor(), controls);

    float* const out[4] = { destination.getWritePointer (0), destination.getWritePointer (1), dryDestination.getWritePointer (0), dryDestination.getWritePointer (1) };
    os.processSamplesDown (out, numSamples);

    // Pad this path to the slowest oversampler's latency; the dry copy also by the sample
    // the shaper takes.
    const int pad = maxLatency - latency[index (factor)];
    for (int ch = 0; ch < 2; ++ch)
    {
        if (pad > 0)
            path.wetPadding[index (factor)].process (ch, out[ch], out[ch], numSamples, pad);
        path.dryPadding[index (factor)].process (ch, out[2 + ch], out[2 + ch], numSamples, pad + OversampledShaper::kLatencySamples);
    }
}

void OversamplingStage::crossfade (juce::AudioBuffer<float>& into, const juce::AudioBuffer<float>& from, int numSamples, int position) const noexcept
{
    float* const out[2] = { into.getWritePointer (0), into.getWritePointer (1) };
    const float* const fade[2] = { from.getReadPointer (0), from.getReadPointer (1) };
    for (int n = 0; n < numSamples; ++n, ++position)
    {
        const int ramp = position - crossfadeWarmupSamples;
        const float r = ramp <= 0                        ? 0.0f
                        : ramp >= crossfadeLengthSamples ? 1.0f
                                                         : 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) ramp / (float) crossfadeLengthSamples);
        for (int ch = 0; ch < 2; ++ch)
            out[ch][n] = fade[ch][n] + r * (out[ch][n] - fade[ch][n]);
    }
}

int OversamplingStage::warmupFor (const OversampledShaper::Controls& controls, int numSamples) const noexcept
{
    // The pole is slowest at the largest tilt gain; a glide under way is judged by both
    // ends of the chunk.
    const auto& shaper = path.shapers[index (active)];
    if (controls.rows == nullptr)
        return kCrossfadeWarmupSamples + shaper.settlingSamples (controls.tiltGain, controls.inverseTiltGain);

    const auto& rows = *controls.rows;
    // Of a tilt known to stay only the first value is written.
    const int last = rows.tiltStays ? 0 : numSamples - 1;
    return kCrossfadeWarmupSamples + juce::jmax (shaper.settlingSamples (rows.tiltGain[0], rows.inverseTiltGain[0]), shaper.settlingSamples (rows.tiltGain[last], rows.inverseTiltGain[last]));
}

void OversamplingStage::process (juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& dryCopy, int numSamples, const OversampledShaper::Controls& controls) noexcept
{
    // The joining path's warm-up is sized when it first runs, from the tone in use.
    if (fading && crossfadePosition == 0)
        crossfadeWarmupSamples = warmupFor (controls, numSamples);

    // The outgoing path reads the samples before the active one overwrites them.
    if (fading)
        run (fadingFrom, work, dryCopy, fadeBuffer, fadeDryBuffer, numSamples, controls);
    run (active, work, dryCopy, work, dryCopy, numSamples, controls);

    if (! fading)
        return;

    crossfade (work, fadeBuffer, numSamples, crossfadePosition);
    crossfade (dryCopy, fadeDryBuffer, numSamples, crossfadePosition);
    crossfadePosition += numSamples;

    if (crossfadePosition >= crossfadeWarmupSamples + crossfadeLengthSamples)
        fading = false;
}
} // namespace kavex::dsp
