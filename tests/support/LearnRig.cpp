/*
 * Plays a fixed stereo sine through a real processor block by block and keeps the whole output for
 * comparison. position counts the samples rendered so far: render reads the input and writes the
 * output there, then advances it, and the measurements look no further than that. The constructor
 * sets the capacity, and rendering beyond it throws.
 */
#include "support/LearnRig.h"

#include "support/SignalHelpers.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kavex::test
{
LearnRig::LearnRig (const int maximumBlocks)
    : input (makeSine (2, maximumBlocks * kBlockSize, kSampleRate, 440.0f, 0.5f)),
      output (2, maximumBlocks * kBlockSize)
{
    processor.prepareToPlay (kSampleRate, kBlockSize);
}

void LearnRig::render (const juce::MidiBuffer& midi)
{
    if (position + kBlockSize > input.getNumSamples())
        throw std::out_of_range ("the rig was made for " + std::to_string (input.getNumSamples() / kBlockSize) + " blocks");

    juce::AudioBuffer<float> block (2, kBlockSize);

    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom (ch, 0, input, ch, position, kBlockSize);

    auto blockMidi = midi;
    processor.processBlock (block, blockMidi);

    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, position, block, ch, 0, kBlockSize);

    position += kBlockSize;
}

void LearnRig::renderBlocks (const int count)
{
    for (int i = 0; i < count; ++i)
        render();
}

void LearnRig::learn (const int slot, const int controllerNumber, const int controllerValue)
{
    processor.toggleMidiLearn (slot);
    // The controller message travels in a block of its own, so each learn uses up one of the rig's
    // blocks.
    render (controllerMessage (controllerNumber, controllerValue));
}

void LearnRig::set (const juce::String& parameterId, const float plainValue)
{
    setParameter (processor.valueTreeState, parameterId, plainValue);
}

float LearnRig::get (const juce::String& parameterId) const
{
    const auto* const value = processor.valueTreeState.getRawParameterValue (parameterId);

    if (value == nullptr)
        throw std::invalid_argument ("no parameter \"" + parameterId.toStdString() + "\"");

    return value->load();
}

float LearnRig::maxDifferenceFrom (const LearnRig& other) const
{
    // Two rigs may have rendered different lengths; only the part both have is compared.
    const auto length = juce::jmin (position, other.position);
    return juce::jmax (maxAbsDifference (output, other.output, 0, 0, length),
        maxAbsDifference (output, other.output, 1, 0, length));
}

float LearnRig::lastBlockRms() const
{
    // Needs at least one rendered block, or start would be negative.
    const auto start = position - kBlockSize;
    // The root of the mean of both channels' squares: levels of 0.3 and 0.4 give 0.5 / 1.414,
    // about 0.354.
    return std::hypot (rms (output, 0, start, kBlockSize), rms (output, 1, start, kBlockSize)) / std::sqrt (2.0f);
}

bool LearnRig::everySampleIsFinite() const
{
    // Stops at position, as the rest of output has not been written yet.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < position; ++n)
            if (! std::isfinite (output.getSample (ch, n)))
                return false;

    return true;
}

juce::MidiBuffer controllerMessage (const int controllerNumber, const int controllerValue, const int channel)
{
    juce::MidiBuffer midi;
    // Sample 0 puts the event at the very start of the block.
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, controllerNumber, controllerValue), 0);
    return midi;
}
} // namespace kavex::test
