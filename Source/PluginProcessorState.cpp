#include "PluginProcessor.h"

#include <cmath>

namespace
{
// Root attributes holding the learned controller numbers, in slot order.
const juce::Identifier kMidiCcAttributes[KavexTorvaAudioProcessor::kNumLearnSlots]{
    "midiCC_input", "midiCC_drive", "midiCC_tone", "midiCC_clip", "midiCC_output", "midiCC_mix"
};

const juce::Identifier kParamIdProperty{ "id" };
const juce::Identifier kParamValueProperty{ "value" };

// JUCE's reading of text as an integer (leading white space, an optional minus, then
// digits up to the first non-digit), but saturating: JUCE's own parser wraps on long
// digit strings and overflows on "-2147483648".
int controllerNumberFromText (const juce::String& text) noexcept
{
    auto character = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *character == '-';

    if (negative)
        ++character;

    int magnitude = 0;

    for (auto c = character.getAndAdvance(); c >= '0' && c <= '9'; c = character.getAndAdvance())
        magnitude = juce::jmin (magnitude * 10 + (int)(c - '0'), 1000);

    return negative && magnitude > 0 ? -1 : juce::jmin (magnitude, 127);
}

int savedControllerNumber (const juce::var& saved) noexcept
{
    if (saved.isVoid())
        return -1;

    // Out of XML come only text and, for "base64:" attributes, binary blocks, which
    // JUCE converts to 0.
    return saved.isString() ? controllerNumberFromText (saved.toString()) : 0;
}
} // namespace

void KavexTorvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
        state.setProperty (kMidiCcAttributes[slot], midiCcForSlot[slot].load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KavexTorvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (tree.isValid())
    {
        // JUCE attaches every child whose id names a parameter and converts its value to
        // float; a non-finite one would reach the audio path as NaN or be pinned to an
        // end, so the parameter keeps its current value instead.
        for (auto child : tree)
        {
            const auto* const current = valueTreeState.getRawParameterValue (child.getProperty (kParamIdProperty).toString());

            if (current != nullptr && child.hasProperty (kParamValueProperty) && ! std::isfinite ((float)child.getProperty (kParamValueProperty)))
                child.setProperty (kParamValueProperty, current->load(), nullptr);
        }

        valueTreeState.replaceState (tree);
    }

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
    {
        midiCcForSlot[slot].store (savedControllerNumber (tree.getProperty (kMidiCcAttributes[slot])));
        midiCcValueValid[slot].store (false);
    }

    midiLearnSlot.store (-1);
}
