#include "Parameters.h"

namespace kavex::params
{
namespace
{
juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::String signedText (float value, int)
{
    return (value >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (value));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&layout] (const char* id, const char* name, float min, float max, float defaultValue, juce::String (*text) (float, int))
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id },
            name,
            juce::NormalisableRange<float> (min, max, 0.1f, 1.0f),
            defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
    };

    addFloat (kInput, "Input", -24.0f, 24.0f, 0.0f, decibelText);
    addFloat (kDrive, "Drive", 0.0f, 100.0f, 30.0f, percentText);
    addFloat (kTone, "Tone", -100.0f, 100.0f, 0.0f, signedText);
    addFloat (kClip, "Clip", 0.0f, 100.0f, 20.0f, percentText);
    addFloat (kOutput, "Output", -24.0f, 24.0f, 0.0f, decibelText);
    addFloat (kMix, "Mix", 0.0f, 100.0f, 100.0f, percentText);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ kQuality }, "Quality", juce::StringArray{ "Auto", "2x", "4x", "8x" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ kAutoGain }, "Auto Gain", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ kBypass }, "Bypass", false));
    return layout;
}
} // namespace kavex::params
