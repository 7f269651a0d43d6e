#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kavex::dsp
{
namespace halfband
{
// One stage of a direction for the passes that run every stage in one loop.
struct StageArgs
{
    const float* coefficients;
    const float* complements;
    float* states;
    float* delayed;
    bool delayedIsShorter;
    int numSections;
};
} // namespace halfband

// The half-band polyphase IIR oversampler of juce::dsp::Oversampling (the same filter
// design, stage structure and integer latency) for one, two or four channels, with each
// stage's channels and their two polyphase branches run side by side in SIMD lanes: four
// lanes for two channels, eight for four. Each channel's result is bit for bit the one it
// has on its own.
class HalfBandOversampler
{
public:
    enum class Kernel
    {
        vector,            // Highway, dispatched at run time to the best instruction set, every stage in one pass
        vectorStageByStage, // the same, one stage after the other
        scalar             // plain C++, one lane at a time
    };

    static constexpr int kMaxChannels = 4;
    static constexpr int kMaxStages = 3;

    // Designs the filters; not for the audio thread.
    HalfBandOversampler (int numChannels, int numStages, Kernel kernel = Kernel::vector);

    // Sizes the buffers for chunks of up to maximumBlockSize input samples and resets.
    // The first heldChannels channels' oversampled signal is held holdSamples samples
    // between processSamplesUp and processSamplesDown: a delay at the oversampled rate
    // that takes no pass over the samples, since the last up stage writes that far into
    // its buffer, the first down stage reads from the buffer's start, and only the last
    // holdSamples samples move back to the start afterwards.
    void prepare (int maximumBlockSize, int heldChannels = 0, int holdSamples = 0);
    void reset() noexcept;
    // Every state is +0: silence in gives silence out and keeps it so.
    bool isAtRest() const noexcept;

    int getLatencyInSamples() const noexcept { return latency; }
    int getFactor() const noexcept { return 1 << (int) stages.size(); }
    int getNumChannels() const noexcept { return numChannels; }

    // Upsamples numSamples of each channel; the result (numSamples * factor samples a
    // channel) may be changed in place before processSamplesDown.
    std::array<float*, kMaxChannels> processSamplesUp (const float* const* input, int numSamples) noexcept;
    // Downsamples what the last processSamplesUp left into numSamples of each channel.
    void processSamplesDown (float* const* output, int numSamples) noexcept;

    // One direction of a stage: the section coefficients and states in lane order (each
    // channel's direct branch, then its delayed one), numSections lanes-wide rows.
    struct Direction
    {
        std::vector<float> coefficients, states;
        std::vector<float> complements; // 1 - coefficient^2, for the vector kernel's form
        int numSections = 0;
        bool delayedIsShorter = false;     // the delayed branch passes the last section through
        float delayed[2 * kMaxChannels]{}; // down: the delayed branch's previous output
    };

private:
    struct Stage
    {
        Direction up, down;
        juce::AudioBuffer<float> buffer; // this stage's upsampled output
    };

    // Every stage of a direction in one pass, where the vector kernels are compiled for
    // these stages' designs; returns whether it ran. in and out are the first and the last
    // stage's; numSamples is at the base rate.
    bool runFused (bool upwards, const float* const* in, float* const* out, int numSamples) noexcept;
    // last: the final downsampling stage, which the Thiran allpass follows.
    void process (Direction& direction, bool upwards, bool last, const float* const* in, float* const* out, int numInputSamples) noexcept;

    int numChannels;
    int kernelChannels; // the lanes' channels: two, or four
    Kernel kernel;
    std::vector<Stage> stages;
    int latency = 0;
    // JUCE's fractional delay to an integer latency: a first-order Thiran allpass.
    float thiranAlpha = 0.0f;
    bool useThiran = false;
    // Its states in the lanes of the channels' direct branches (the even ones).
    float thiranInput[2 * kMaxChannels]{}, thiranOutput[2 * kMaxChannels]{};
    juce::AudioBuffer<float> spareChannel; // the unused right output of a mono stage
    int numHeldChannels = 0, hold = 0;
    // Point into the stages' rows: a copy would point into the original's.
    halfband::StageArgs upArgs[kMaxStages]{}, downArgs[kMaxStages]{};
    bool fusedUp = false, fusedDown = false; // each direction's stages run in one pass
    // Where the last up stage writes each channel: past the held samples, for those held.
    float* lastStageOutput[kMaxChannels]{};
    // Room past the last stage's samples for the held ones' copy in whole blocks.
    static constexpr int kHeldCopySlack = 8;

    JUCE_DECLARE_NON_COPYABLE (HalfBandOversampler)
};
} // namespace kavex::dsp
