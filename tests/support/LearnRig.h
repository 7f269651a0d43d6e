#pragma once

#include "PluginProcessor.h"

// A prepared processor played block by block with its own sine and the MIDI a test
// gives each block, keeping everything it put out, so that two rigs driven differently
// can be compared sample for sample.
namespace kavex::test
{
class LearnRig
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 512;

    explicit LearnRig (int maximumBlocks = 128);

    // One block of the sine through processBlock, with midi as the block's MIDI.
    void render (const juce::MidiBuffer& midi = {});
    void renderBlocks (int count);

    // Arms the slot, then plays one block carrying the controller message.
    void learn (int slot, int controllerNumber, int controllerValue);

    void set (const juce::String& parameterId, float plainValue);
    float get (const juce::String& parameterId) const;

    // Largest sample difference from other over the blocks both have played.
    float maxDifferenceFrom (const LearnRig& other) const;
    // Root mean square of both channels over the last played block.
    float lastBlockRms() const;
    bool everySampleIsFinite() const;

    KavexTorvaAudioProcessor processor;

private:
    juce::AudioBuffer<float> input, output;
    int position = 0;
};

juce::MidiBuffer controllerMessage (int controllerNumber, int controllerValue, int channel = 1);
} // namespace kavex::test
