/*
 * Checks the reading of typed parameter text twice: directly through valueFromText, with a table
 * of accepted and refused texts, and through a real processor's parameters, whose own texts are
 * read back as a host would.
 */
#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"

namespace params = kavex::params;

namespace
{
struct TypedCase
{
    const params::FloatParameterSpec* param;
    const char* text;
    // Empty when the text has to be refused.
    std::optional<float> expected;
};

// A number with or without the parameter's unit, clamped to the range; anything else is no value.
TEST (ParameterText, TypedTextReadsAsANumberInTheParametersUnits)
{
    // A number out of range is accepted and clamped, so -30 dB gives -24, while another
    // parameter's unit, an exponent or a second number refuses the whole text. A comma counts as a
    // decimal point.
    const TypedCase cases[]{
        { &params::kOutputSpec, "-6 dB", -6.0f },
        { &params::kOutputSpec, "-6dB", -6.0f },
        { &params::kOutputSpec, "-6", -6.0f },
        { &params::kOutputSpec, "  +3.5 db ", 3.5f },
        { &params::kOutputSpec, "2,5", 2.5f },
        { &params::kOutputSpec, ".5", 0.5f },
        { &params::kOutputSpec, "-30 dB", -24.0f },
        { &params::kInputSpec, "100", 24.0f },
        { &params::kDriveSpec, "55 %", 55.0f },
        { &params::kDriveSpec, "55%", 55.0f },
        { &params::kDriveSpec, "-5", 0.0f },
        { &params::kToneSpec, "+20", 20.0f },
        { &params::kToneSpec, "-100", -100.0f },
        { &params::kOutputSpec, "abc", std::nullopt },
        { &params::kOutputSpec, "", std::nullopt },
        { &params::kOutputSpec, "dB", std::nullopt },
        { &params::kOutputSpec, "-", std::nullopt },
        { &params::kOutputSpec, "6 dBx", std::nullopt },
        { &params::kOutputSpec, "6 %", std::nullopt },
        { &params::kOutputSpec, "1e3", std::nullopt },
        { &params::kOutputSpec, "nan", std::nullopt },
        { &params::kOutputSpec, "inf", std::nullopt },
        { &params::kOutputSpec, "1.2.3", std::nullopt },
        { &params::kOutputSpec, "6 6", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto value = params::valueFromText (*c.param, c.text);
        // Compared before the values, so that an unexpected refusal is reported and an empty
        // optional is never read.
        EXPECT_EQ (value.has_value(), c.expected.has_value()) << c.param->id << " \"" << c.text << "\"";

        if (value.has_value() && c.expected.has_value())
            EXPECT_FLOAT_EQ (*value, *c.expected) << c.param->id << " \"" << c.text << "\"";
    }
}

// Hosts that let the user type a value reach the same reading through the parameter, and
// each parameter's own value text reads back as its value.
TEST (ParameterText, TheParametersReadTheirOwnTextsBack)
{
    KavexTorvaAudioProcessor processor;

    for (const auto* param : params::kFloatParameters)
    {
        auto* parameter = processor.valueTreeState.getParameter (param->id);
        ASSERT_NE (parameter, nullptr);

        // The third point is 3 above the middle, away from round centre values: for -24 to 24 it
        // is 3, for 0 to 100 it is 53.
        for (const auto plain : { param->minimum, param->defaultValue, 0.5f * (param->minimum + param->maximum) + 3.0f, param->maximum })
        {
            const auto text = parameter->getText (parameter->convertTo0to1 (plain), 64);
            // Wide enough for a text rounded to a whole number, which can be off by 0.5.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (text)), plain, 0.51f) << param->id << " \"" << text << "\"";
        }
    }

    auto* output = processor.valueTreeState.getParameter ("output");
    EXPECT_FLOAT_EQ (output->convertFrom0to1 (output->getValueForText ("-6 dB")), -6.0f);
}
} // namespace
