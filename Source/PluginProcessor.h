#pragma once

#include "Parameters.h"
#include "dsp/AutoGain.h"
#include "dsp/BandShaper.h"
#include "dsp/ControlSmoother.h"
#include "dsp/LevelMeters.h"
#include "dsp/OutputStage.h"
#include "dsp/OversamplingStage.h"
#include "dsp/RingDelay.h"
#include "dsp/TiltFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <optional>

class KavexTorvaAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kNumLearnSlots = kavex::params::kNumLearnSlots;

    KavexTorvaAudioProcessor();
    ~KavexTorvaAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Kavex Torva"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // The factory presets, so that hosts list them: program i is factory preset i + 1.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    // The host's bypass is the product's own: aligned with the latency and crossfaded.
    juce::AudioProcessorParameter* getBypassParameter() const override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The editor's zoom in percent that the saved state keeps ("editorZoom"), 0 while the
    // session has none: the editor then opens at the user's default. The editor writes it
    // when the user picks a zoom; a loaded state replaces it.
    std::atomic<int> editorZoomPercent{ 0 };

    //==============================================================================
    // MIDI learn, for the message thread. Atomic loads and stores only.
    void toggleMidiLearn (int slot);
    void clearMidiLearn (int slot);

    // The value, in the parameter's plain units, that a learned controller imposes on the
    // sound of that knob, while one is bound and has sent; the parameter keeps its own.
    std::optional<float> getLearnedValue (int slot) const noexcept;

    // Whether the output is the bypassed signal: by the parameter, or by a host that
    // bypasses through processBlockBypassed (LV2) and so never touches the parameter.
    bool isBypassEngaged() const noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState valueTreeState;

private:
    std::atomic<float>* inputParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* clipParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* qualityParam = nullptr;
    std::atomic<float>* autoGainParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;

    double currentSampleRate = 44100.0;

    // The last finite value of each parameter. A host, or a preset, can hand a parameter
    // NaN, which the gain conversions and clamps pass on to every filter state; the audio
    // path ignores such a value and keeps the last finite one.
    struct FiniteParameterValues
    {
        float input = kavex::params::kInputSpec.defaultValue, drive = kavex::params::kDriveSpec.defaultValue,
              tone = kavex::params::kToneSpec.defaultValue, clip = kavex::params::kClipSpec.defaultValue,
              output = kavex::params::kOutputSpec.defaultValue, mix = kavex::params::kMixSpec.defaultValue,
              quality = (float) kavex::params::kDefaultQualityChoice, autoGain = 1.0f, bypass = 0.0f;
    };
    FiniteParameterValues lastFinite;

    kavex::dsp::ControlSmoother inputGainSmoothed, driveSmoothed, toneSmoothed, clipSmoothed,
        outputGainSmoothed, mixSmoothed, bypassSmoothed;

    kavex::dsp::BandShaper bandShaper;
    kavex::dsp::TiltFilter preTilt;
    kavex::dsp::OversamplingStage oversampling;
    kavex::dsp::OutputStage outputStage;
    kavex::dsp::AutoGain autoGain;
    kavex::dsp::LevelMeters meters;

    // The wet path's delay, half a millisecond, and the plain dry path's (bypass): that plus
    // the oversampling latency. The dry copy the mix blends has been through the
    // oversampler's filters and needs only the wet path's delay.
    kavex::dsp::RingDelay wetDelay, dryDelay, blendDryDelay;
    int pathDelaySamples = 1;

    // The signal on its way through the saturator, the delayed dry signal, and the dry copy
    // for the mix.
    juce::AudioBuffer<float> workBuffer, dryBuffer, blendDryBuffer;

    // Per-sample control values and measurements of the chunk being processed.
    enum ControlRow
    {
        kInputGainRow,
        kLowGainRow,
        kMidGainRow,
        kHighGainRow,
        kToneRow,
        kTiltRow,
        kInverseTiltRow,
        kCurveSlopeRow,
        kCurveBiasRow,
        kCurveOffsetRow,
        kClipRow,
        kOutputGainRow,
        kMixRow,
        kBypassRow,
        kInputPowerRow,
        kWetPowerRow,
        kMeanInputRow,
        kMeanClipRow,
        // The auto gain's factors, or once it is primed the ratios it glides to.
        kAutoGainRow,
        kNumControlRows
    };
    juce::AudioBuffer<float> controlScratch;

    // The last value of a function of one control and what it gave: a settled control asks
    // for the same exponential block after block.
    struct LastResult
    {
        float argument = std::numeric_limits<float>::quiet_NaN(), result = 0.0f, inverse = 0.0f;
        template <typename Function>
        float get (float x, Function&& function) noexcept
        {
            if (! juce::exactlyEqual (x, argument))
            {
                argument = x;
                result = function (x);
            }
            return result;
        }
    };
    LastResult inputGainOf, outputGainOf, stageTiltOf, settledTiltOf;

public:
    std::atomic<float> inputLevel{ 0.0f }, outputLevel{ 0.0f }, heatLevel{ 0.0f };
    // The same levels per channel, for the meter's left and right bars; a mono bus gives both the same.
    std::atomic<float> inputLevelLeft{ 0.0f }, inputLevelRight{ 0.0f }, outputLevelLeft{ 0.0f }, outputLevelRight{ 0.0f };
    // The largest sample magnitude per channel since the editor last took it: each block
    // raises it, the editor exchanges it with 0 on its frames, so no peak between two
    // frames is lost. Input after the input gain, output as it leaves.
    std::atomic<float> inputPeakLeft{ 0.0f }, inputPeakRight{ 0.0f }, outputPeakLeft{ 0.0f }, outputPeakRight{ 0.0f };
    // True while the host bypasses through processBlockBypassed.
    std::atomic<bool> hostBypassActive{ false };

    std::atomic<int> midiCcForSlot[kNumLearnSlots];

private:
    std::atomic<float> midiCcValue[kNumLearnSlots];
    std::atomic<bool> midiCcValueValid[kNumLearnSlots];

public:
    std::atomic<int> midiLearnSlot{ -1 };

private:
    juce::RangedAudioParameter* learnableParams[kNumLearnSlots]{};
    juce::RangedAudioParameter* bypassParameter = nullptr;

    // The last program set; a loaded state does not record one.
    std::atomic<int> currentProgram{ 0 };
    // Set by prepareToPlay, cleared by the first block after it.
    bool firstBlockAfterPrepare = false;
    // The last block skipped the chain on a silent track, which leaves every state as it
    // was: at rest.
    bool chainResting = false;
    // Whether the meters' heat of silence is 0 on this machine, as the skip needs.
    bool silenceCanSkip = false;

    // Lets the tests see the automatic oversampling choice and the make-up gain.
    friend struct KavexTorvaProcessorProbe;

    //==============================================================================
    struct BlockTargets
    {
        float inputGain, drive, tone, clip, outputGain, mix, bypass;
        bool autoGainOn;
        kavex::dsp::OversamplingChoice quality;
    };
    // The raw parameter values the last block's targets came from, bit for bit.
    struct RawControls
    {
        static constexpr int kNumValues = 9;
        std::uint32_t bits[kNumValues]{};
        bool hostBypass = false, valid = false;
    };
    RawControls lastRawControls;
    BlockTargets lastTargets{};

    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassedByHost) noexcept;
    BlockTargets readBlockTargets (bool bypassedByHost) noexcept;
    static float finiteValue (const std::atomic<float>& parameter, float& lastFiniteValue) noexcept;
    static float finiteValue (float value, float& lastFiniteValue) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, const BlockTargets& targets) noexcept;
    // What shape found of the controls: settled when every one was at its target (the later
    // steps then take the smoothers' values instead of the rows, which are left unfilled);
    // otherwise whether the tone and the clip stayed, their rows being one value each.
    // Whole ints, not bytes: three bytes come back merged through memory, and the merged
    // load would wait for their stores.
    struct ChunkControls
    {
        int settled, toneStays, clipStays;
    };
    ChunkControls shape (float* const* host, int numSamples, int numChannels, const BlockTargets& targets) noexcept;
    void finish (float* const* host, int numSamples, int numChannels, const BlockTargets& targets, bool settled) noexcept;
    // A block of +0 through a chain whose every state is +0 comes out as +0 and leaves the
    // states so: the chain's signal work can be skipped, all else moves as if it had run.
    bool canSkipSilence (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) const noexcept;
    bool chainIsAtRest (int numChannels) const noexcept;
    void skipSilence (int numSamples, const BlockTargets& targets) noexcept;

    // Consumes the block's controller messages for MIDI learn (start of processBlock).
    void handleMidiLearn (const juce::MidiBuffer& midi) noexcept;
    // The block target of a learnable knob: its controller's value while one is bound
    // and has sent, otherwise the parameter's own value (plain units). Most knobs have no
    // controller: that check is inline, on every block's way.
    float learnedOrParameterValue (int slot, float parameterValue) const noexcept
    {
        return midiCcForSlot[slot].load() >= 0 ? getLearnedValue (slot).value_or (parameterValue) : parameterValue;
    }

    // What crosses between the audio and the message thread never takes a lock.
    static_assert (std::atomic<int>::is_always_lock_free && std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavexTorvaAudioProcessor)
};
