#include "PluginProcessor.h"
#include "NumberText.h"

#include <cmath>

namespace
{
const juce::Identifier kParamIdProperty{ "id" };
const juce::Identifier kParamValueProperty{ "value" };
const juce::Identifier kEditorZoomProperty{ "editorZoom" };
// Far outside anything offered; the editor takes the nearest zoom it offers.
constexpr int kLargestSavedZoomPercent = 1000;

// A saved parameter value as JUCE converts it to float.
float savedParameterValue (const juce::var& saved)
{
    return (float) kavex::toDoubleBounded (saved);
}

int savedControllerNumber (const juce::var& saved)
{
    return saved.isVoid() ? -1 : kavex::toIntClamped (saved, -1, 127);
}
} // namespace

void KavexTorvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
        state.setProperty (kavex::params::kLearnSlots[(size_t) slot].stateAttribute, midiCcForSlot[slot].load(), nullptr);

    // A loaded state's attribute lives on in the tree; the atomic is what holds.
    if (const auto zoom = editorZoomPercent.load(); zoom > 0)
        state.setProperty (kEditorZoomProperty, zoom, nullptr);
    else
        state.removeProperty (kEditorZoomProperty, nullptr);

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

    currentProgram.store (0);

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
    {
        midiCcForSlot[slot].store (savedControllerNumber (tree.getProperty (kavex::params::kLearnSlots[(size_t) slot].stateAttribute)));
        midiCcValueValid[slot].store (false);
    }

    midiLearnSlot.store (-1);

    const auto zoom = tree.getProperty (kEditorZoomProperty);
    editorZoomPercent.store (zoom.isVoid() ? 0 : kavex::toIntClamped (zoom, 0, kLargestSavedZoomPercent));
}
