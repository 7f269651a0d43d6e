#include "PluginProcessor.h"
#include "presets/PresetMenu.h"
#include "presets/PresetSnapshot.h"

int KavexTorvaAudioProcessor::getNumPrograms()
{
    return kNumTorvaFactoryPresets;
}

int KavexTorvaAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void KavexTorvaAudioProcessor::setCurrentProgram (int index)
{
    // Applied as choosing it in the editor's menu applies it: the seven values, each
    // through the host, auto gain and bypass left alone.
    if (const auto* preset = findFactoryPreset (index + 1))
    {
        currentProgram.store (index);
        kavex::applyPresetSnapshot (valueTreeState, preset->snapshot);
    }
}

const juce::String KavexTorvaAudioProcessor::getProgramName (int index)
{
    if (const auto* preset = findFactoryPreset (index + 1))
        return preset->name;

    return {};
}
