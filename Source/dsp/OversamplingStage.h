#pragma once

#include "HalfBandOversampler.h"
#include "OversampledShaper.h"
#include "RingDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kavex::dsp
{
// The "quality" choice.
enum class OversamplingChoice
{
    automatic,
    x2,
    x4,
    x8
};

// The oversampler in use; the value is its number of half-band stages.
enum class OversamplingFactor
{
    x2 = 1,
    x4 = 2,
    x8 = 3
};

// Runs every nonlinear step of the wet path (curve, inverse tilt, clip) inside one of three
// oversamplers. The factor is chosen by the user or from the drive, with a hold after each
// change; every path is padded to the slowest one's latency, and a change crossfades from
// the outgoing path to the new one. The dry copy that the mix blends goes through the same
// filters without those steps, and is delayed by the sample the steps take, so that both
// copies carry the same phase at every frequency; it runs in the same oversampler as the
// wet signal, in lanes of its own beside it.
class OversamplingStage
{
public:
    // Automatic choice: thresholds on the drive target (0 .. 1), one step at a time.
    static constexpr float kUpFrom2x = 0.38f;
    static constexpr float kDownFrom4x = 0.22f;
    static constexpr float kUpFrom4x = 0.72f;
    static constexpr float kDownFrom8x = 0.58f;
    static constexpr double kHoldSeconds = 0.2;
    static constexpr double kCrossfadeSeconds = 0.005;
    // The path that joins a crossfade starts from reset filters; it stays silent in the
    // blend until they have settled: the half-band filters within 32 samples, the inverse
    // tilt to 1e-5 of its start within the time its pole at the tone in use takes.
    static constexpr int kCrossfadeWarmupSamples = 32;

    OversamplingStage();

    void prepare (double sampleRate, int maximumBlockSize);

    // The latency every path has, padding included: whole base-rate samples.
    int getLatencySamples() const noexcept { return maxLatency; }
    OversamplingFactor getActiveFactor() const noexcept { return active; }

    // Once per block, before any audio.
    void choose (OversamplingChoice choice, float driveTarget) noexcept;
    // Once per block, after the audio.
    void advanceHold (int numSamples) noexcept;

    // No crossfade runs and every state of the path in use is +0: silence in gives silence
    // out and keeps it so, and skipping process() changes nothing.
    bool isAtRest() const noexcept;

    // Runs the wet path's nonlinear steps over the first numSamples of both channels of
    // work in place, and filters those of dry in place the same way without them.
    void process (juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& dry, int numSamples, const OversampledShaper::Controls& controls) noexcept;

    static OversamplingFactor automaticChoice (OversamplingFactor active, float drive) noexcept;

private:
    static int index (OversamplingFactor factor) noexcept { return (int) factor - 1; }
    void startUsing (OversamplingFactor factor) noexcept;
    // Each oversampler runs four channels: the wet signal's two, then the dry copy's.
    struct Path
    {
        HalfBandOversampler oversamplers[3];
        RingDelay wetPadding[3], dryPadding[3];
        OversampledShaper shapers[3]; // the wet channels' only
    };
    void run (OversamplingFactor factor, const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& drySource,
        juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& dryDestination, int numSamples, const OversampledShaper::Controls& controls) noexcept;
    void crossfade (juce::AudioBuffer<float>& into, const juce::AudioBuffer<float>& from, int numSamples, int position) const noexcept;
    int warmupFor (const OversampledShaper::Controls& controls, int numSamples) const noexcept;

    Path path;
    int latency[3]{}; // the oversampler's and the shaper's
    int maxLatency = 0;

    OversamplingFactor active = OversamplingFactor::x8;
    bool fading = false;
    OversamplingFactor fadingFrom = OversamplingFactor::x8;
    juce::AudioBuffer<float> fadeBuffer, fadeDryBuffer;
    int crossfadePosition = 0, crossfadeLengthSamples = 1, crossfadeWarmupSamples = kCrossfadeWarmupSamples;
    int hold = 0, holdSamples = 1;
};
} // namespace kavex::dsp
