#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

class KavexTorvaAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kNumLearnSlots = 6;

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

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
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

    //==============================================================================
    // MIDI learn, for the message thread. Atomic loads and stores only.
    void toggleMidiLearn (int slot);
    void clearMidiLearn (int slot);

    // Read-only views of audio-thread state, for tests and diagnostics; read them only
    // while no block is being processed.
    int getActiveOversampling() const noexcept { return activeOversampling; }
    float getAutoGainFactor() const noexcept { return autoGainFactor; }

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

    float inputGainSmoothed = 1.0f, driveSmoothed = 0.2f, toneSmoothed = 0.0f, clipSmoothed = 0.0f,
          outputGainSmoothed = 1.0f, mixSmoothed = 1.0f, bypassSmoothed = 0.0f;

    float preTiltState[2]{}, postTiltState[2]{}, lowSplitState[2]{}, highSplitState[2]{},
        dcBlockInState[2]{}, dcBlockOutState[2]{};

    juce::dsp::Oversampling<float> oversampler2x, oversampler4x, oversampler8x;

    juce::AudioBuffer<float> workBuffer;
    std::vector<float> dryDelayLine[2], wetDelayLine[2];
    int delayWritePos[2]{ 0, 0 };
    int pathDelaySamples = 1, pathDelayLength = 0;

    int activeOversampling = 3, oversamplingSwitchHold = 0, oversamplingSwitchHoldSamples = 1;

    float inputMeter = 0.0f, outputMeter = 0.0f, heatMeter = 0.0f;
    float autoGainFactor = 1.0f;

    // Make-up gain, per sample: the clip output's mean square against that of the input
    // delayed by the wet path's latency, so that both measure the same stretch of signal
    // whatever the block size; the ratio then glides with the 250 ms time constant.
    std::vector<float> inputPowerLine;
    int inputPowerWritePos = 0;
    float autoGainMeanInput = 0.0f, autoGainMeanClip = 0.0f;
    // Weight of the ratios seen so far in the factor's average: the factor starts as their
    // plain average rather than gliding up from unity, until this reaches 1.
    float autoGainWeightSum = 0.0f, autoGainMeasureWeight = 0.0f;
    float autoGainMeasureCoefficient = 0.0f, autoGainFactorCoefficient = 0.0f;

    // Every oversampler path is padded to the slowest one's latency, and the dry path
    // is delayed by the whole wet latency, so the two mix without comb filtering.
    int oversamplerLatency[4]{};
    int maxOversamplerLatency = 0;
    std::vector<float> latencyPadLine[4][2];
    int latencyPadWritePos[4]{};

    // Per-sample control values and heat arguments of the chunk being processed.
    enum ControlRow
    {
        kInputGainRow,
        kLowGainRow,
        kMidGainRow,
        kHighGainRow,
        kTiltRow,
        kInverseTiltRow,
        kHeatRow,
        kInputPowerRow,
        kClipPowerRow,
        kAutoGainRow,
        kNumControlRows
    };
    juce::AudioBuffer<float> controlScratch;

    // A change of oversampler crossfades from the outgoing path to the new one.
    juce::AudioBuffer<float> fadeWorkBuffer;
    int fadingOversampling = 0;
    int crossfadePosition = 0, crossfadeLengthSamples = 1;

public:
    std::atomic<float> inputLevel{ 0.0f }, outputLevel{ 0.0f }, heatLevel{ 0.0f };

    std::atomic<int> midiCcForSlot[kNumLearnSlots];

private:
    std::atomic<float> midiCcValue[kNumLearnSlots];
    std::atomic<bool> midiCcValueValid[kNumLearnSlots];

public:
    std::atomic<int> midiLearnSlot{ -1 };

private:
    juce::RangedAudioParameter* learnableParams[kNumLearnSlots]{};
    juce::RangedAudioParameter* bypassParameter = nullptr;

    //==============================================================================
    struct BlockTargets;
    struct BlockStats;

    juce::dsp::Oversampling<float>& oversamplerFor (int index) noexcept;
    void startUsingOversampler (int index) noexcept;
    void saturate (int index, juce::AudioBuffer<float>& destination, int numSamples, float drive) noexcept;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassedByHost) noexcept;
    void updateAutoGain (int numSamples, int numChannels) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, const BlockTargets& targets, BlockStats& stats) noexcept;

    // Consumes the block's controller messages for MIDI learn (start of processBlock).
    void handleMidiLearn (const juce::MidiBuffer& midi) noexcept;
    // The block target of a learnable knob: its controller's value while one is bound
    // and has sent, otherwise the parameter's own value (plain units).
    float learnedOrParameterValue (int slot, float parameterValue) const noexcept;

    // What crosses between the audio and the message thread never takes a lock.
    static_assert (std::atomic<int>::is_always_lock_free && std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavexTorvaAudioProcessor)
};
