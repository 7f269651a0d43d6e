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

    const auto addFloat = [&layout] (const FloatParameterSpec& param, juce::String (*text) (float, int))
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ param.id },
            param.name,
            juce::NormalisableRange<float> (param.minimum, param.maximum, 0.1f, 1.0f),
            param.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
    };

    addFloat (kInputSpec, decibelText);
    addFloat (kDriveSpec, percentText);
    addFloat (kToneSpec, signedText);
    addFloat (kClipSpec, percentText);
    addFloat (kOutputSpec, decibelText);
    addFloat (kMixSpec, percentText);

    const juce::StringArray qualityChoices{ "Auto", "2x", "4x", "8x" };
    jassert (qualityChoices.size() == kNumQualityChoices);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ kQuality }, "Quality", qualityChoices, kDefaultQualityChoice));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ kAutoGain }, "Auto Gain", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ kBypass }, "Bypass", false));
    return layout;
}
} // namespace kavex::params
