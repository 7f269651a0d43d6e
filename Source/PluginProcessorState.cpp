#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier kParamIdProperty{ "id" };
const juce::Identifier kParamValueProperty{ "value" };

// JUCE reads the exponent of a number into an int, which overflows beyond nine
// significant digits. An exponent that long means zero or infinity whatever its exact
// digits, so the extra ones are dropped before JUCE reads the text.
juce::String withBoundedExponent (const juce::String& text)
{
    constexpr int kMaxExponentDigits = 9;
    auto character = text.getCharPointer().findEndOfWhitespace();

    if (*character == '-' || *character == '+')
        ++character;

    for (bool pointSeen = false; character.isDigit() || (! pointSeen && *character == '.'); ++character)
        pointSeen = pointSeen || *character == '.';

    if (*character != 'e' && *character != 'E')
        return text;

    ++character;

    if (*character == '-' || *character == '+')
        ++character;

    while (*character == '0')
        ++character;

    const auto digits = character;
    int numDigits = 0;

    for (; character.isDigit(); ++character)
        ++numDigits;

    if (numDigits <= kMaxExponentDigits)
        return text;

    return juce::String (text.getCharPointer(), digits + kMaxExponentDigits) + juce::String (character);
}

// A saved parameter value as JUCE converts it to float.
float savedParameterValue (const juce::var& saved)
{
    return saved.isString() ? (float) withBoundedExponent (saved.toString()).getDoubleValue() : (float) saved;
}

int savedControllerNumber (const juce::var& saved) noexcept
{
    if (saved.isVoid())
        return -1;

    // Read 64 bits wide: as a 32-bit int, a long digit string like "4294967370" would
    // wrap round into a valid controller number (74).
    return (int) std::clamp<juce::int64> ((juce::int64) saved, -1, 127);
}
} // namespace

void KavexTorvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
        state.setProperty (kavex::params::kLearnSlots[(size_t) slot].stateAttribute, midiCcForSlot[slot].load(), nullptr);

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
        // float. The value is converted here instead, once and safely; a non-finite one
        // would reach the audio path as NaN or be pinned to an end, so the parameter
        // keeps its current value instead.
        for (auto child : tree)
        {
            const auto* const current = valueTreeState.getRawParameterValue (child.getProperty (kParamIdProperty).toString());

            if (current == nullptr || ! child.hasProperty (kParamValueProperty))
                continue;

            const auto value = savedParameterValue (child.getProperty (kParamValueProperty));
            child.setProperty (kParamValueProperty, std::isfinite (value) ? value : current->load(), nullptr);
        }

        valueTreeState.replaceState (tree);
    }

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
    {
        midiCcForSlot[slot].store (savedControllerNumber (tree.getProperty (kavex::params::kLearnSlots[(size_t) slot].stateAttribute)));
        midiCcValueValid[slot].store (false);
    }

    midiLearnSlot.store (-1);
}
