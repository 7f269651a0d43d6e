/*
 * Ties MIDI controllers to knobs through atomics shared by the message and audio threads. Arming a
 * slot leaves its index for the next controller message, which takes it and binds its number
 * there. Later messages with that number update the slot's value, which readers get in the
 * parameter's plain units.
 */
#include "PluginProcessor.h"

namespace
{
bool isLearnSlot (int slot) noexcept
{
    return slot >= 0 && slot < KavexTorvaAudioProcessor::kNumLearnSlots;
}
} // namespace

void KavexTorvaAudioProcessor::toggleMidiLearn (int slot)
{
    if (isLearnSlot (slot))
        midiLearnSlot.store (midiLearnSlot.load() == slot ? -1 : slot);
}

void KavexTorvaAudioProcessor::clearMidiLearn (int slot)
{
    if (! isLearnSlot (slot))
        return;

    midiCcForSlot[slot].store (-1);
    midiCcValueValid[slot].store (false);

    // A knob being forgotten should not go on waiting for a controller; an arm on
    // another knob stays.
    auto armed = slot;
    midiLearnSlot.compare_exchange_strong (armed, -1);
}

void KavexTorvaAudioProcessor::handleMidiLearn (const juce::MidiBuffer& midi) noexcept
{
    // Raw bytes rather than MidiMessage objects: building one for a long SysEx allocates.
    for (const auto event : midi)
    {
        const auto* const bytes = event.data;

        // The mask drops the channel, so 0xB0 and 0xB5 both pass: a controller is matched by
        // number alone.
        if (event.numBytes < 3 || (bytes[0] & 0xf0) != 0xb0 || bytes[1] > 127)
            continue;

        const int cc = bytes[1];
        // Exchanging takes the arm in one step, so a single message binds and the following ones
        // only update values.
        const int armed = midiLearnSlot.exchange (-1);

        if (isLearnSlot (armed))
        {
            for (int slot = 0; slot < kNumLearnSlots; ++slot)
            {
                if (slot != armed && midiCcForSlot[slot].load() == cc)
                {
                    midiCcForSlot[slot].store (-1);
                    midiCcValueValid[slot].store (false);
                }
            }

            midiCcForSlot[armed].store (cc);
        }

        // 127 gives 1.0 and 64 about 0.504; the cap holds a malformed data byte above 127 at 1.0.
        const auto value = juce::jmin ((float) bytes[2] / 127.0f, 1.0f);

        // No stop at the first match: a loaded state can give several slots the same number.
        for (int slot = 0; slot < kNumLearnSlots; ++slot)
        {
            if (midiCcForSlot[slot].load() == cc)
            {
                // Stored before the flag, so a reader that sees the flag set finds a value.
                midiCcValue[slot].store (value);
                midiCcValueValid[slot].store (true);
            }
        }
    }
}

std::optional<float> KavexTorvaAudioProcessor::getLearnedValue (int slot) const noexcept
{
    if (isLearnSlot (slot) && midiCcForSlot[slot].load() >= 0 && midiCcValueValid[slot].load())
        return learnableParams[slot]->convertFrom0to1 (midiCcValue[slot].load());

    return std::nullopt;
}
