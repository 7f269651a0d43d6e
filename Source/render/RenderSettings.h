#pragma once

#include "../presets/UserPresetBank.h"
#include "RenderCommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

// Applies the renderer's settings options to a processor before it is prepared: a preset
// by name, a saved state, or one parameter in the editor's units.
namespace kavex::render
{
class RenderSettings
{
public:
    // The user's presets are read from userPresetFile (an empty one: the product's own
    // file) the first time a name is not a factory preset's.
    RenderSettings (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters, juce::File userPresetFile);

    // Nothing when the step was applied; otherwise a one-line message, and the parameters
    // are as they were.
    std::optional<juce::String> apply (const SettingStep& step);

    // Every name --preset takes, in the preset menu's order: the factory presets, then the
    // user's as "Group - Name".
    juce::StringArray presetNames();

private:
    std::optional<juce::String> applyPreset (const juce::String& name);
    std::optional<juce::String> applyState (const juce::File& file);
    std::optional<juce::String> applyParameter (const juce::String& assignment);

    const UserPresetBank& userPresets();

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::File userPresetFile;
    std::optional<UserPresetBank> bank;
};

// Each parameter's id and what --set takes for it ("0 to 100 %", "Auto, 2x, 4x or 8x"),
// in host order.
std::vector<std::pair<juce::String, juce::String>> describeParameters (const juce::AudioProcessor& processor);

// The names among candidates nearest to query, nearest first: those that contain it, then
// by edit distance, case ignored.
juce::StringArray closestNames (const juce::String& query, const juce::StringArray& candidates, int count);
} // namespace kavex::render
