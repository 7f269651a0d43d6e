/*
 * Builds the plug-in's parameter layout and converts between parameter values and the text shown
 * or typed for them. Each continuous parameter pairs a formatter with a shared parser, which
 * strips the unit, accepts a decimal comma, checks the syntax and clamps to the range. The range,
 * default and unit come from the parameter's spec.
 */
#include "Parameters.h"

#include <cstring>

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
    // Negative numbers bring their own minus, so only the plus is added: 25 gives "+25", 0 gives
    // "+0".
    return (value >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (value));
}

// An optional sign, then digits with at most one decimal point and at least one digit.
bool isPlainDecimal (const juce::String& text)
{
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0, points = 0;

    for (; ! p.isEmpty(); ++p)
    {
        // A second point fails the count and falls through to the rejection, so "1.2.3" is
        // refused.
        if (juce::CharacterFunctions::isDigit (*p))
            ++digits;
        else if (*p == '.' && ++points == 1)
            continue;
        else
            return false;
    }

    return digits > 0;
}
} // namespace

std::optional<float> valueFromText (const FloatParameterSpec& param, const juce::String& text)
{
    auto number = text.trim();

    if (number.endsWithIgnoreCase (param.unit))
        number = number.dropLastCharacters ((int) std::strlen (param.unit)).trimEnd();

    // A decimal comma, as typed on many keyboards, when there is no point.
    if (! number.containsChar ('.'))
        number = number.replaceCharacter (',', '.');

    // JUCE would read "abc" as 0, so the syntax is checked first. A comma beside a point, as in
    // "1,234.5", is still there and is rejected here.
    if (! isPlainDecimal (number))
        return std::nullopt;

    return juce::jlimit (param.minimum, param.maximum, number.getFloatValue());
}

const FloatParameterSpec* findFloatParameter (const juce::String& parameterId) noexcept
{
    // The choice and switch parameters are not in this table, so their ids give null.
    for (const auto* param : kFloatParameters)
        if (parameterId == param->id)
            return param;

    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The parser lambda keeps a reference to param beyond this call, so pass only specs with
    // static storage. Typed text it cannot read becomes the default.
    const auto addFloat = [&layout] (const FloatParameterSpec& param, juce::String (*text) (float, int))
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ param.id },
            param.name,
            juce::NormalisableRange<float> (param.minimum, param.maximum, 0.1f, 1.0f),
            param.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text).withValueFromStringFunction ([&param] (const juce::String& typed)
                { return valueFromText (param, typed).value_or (param.defaultValue); })));
    };

    // The order of these additions matches kIds.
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
