#include "HostedPlugin.h"

#include "presets/PresetSnapshot.h"
#include "support/GuiHelpers.h"
#include "support/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

using namespace kavex::host_test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        instance = loadBuiltPlugin (GetParam(), kRate, kBlock);
        ASSERT_NE (instance, nullptr);
    }

    juce::AudioProcessorParameter& product (const juce::String& name)
    {
        auto* parameter = findProductParameter (*instance, name);
        if (parameter == nullptr)
            throw std::invalid_argument ("no parameter " + name.toStdString());
        return *parameter;
    }

    // Plays a block and dispatches messages until the condition holds: the plug-in tells
    // the host of its own changes from its next block (LV2) or from its message thread
    // (VST3).
    bool playUntil (const std::function<bool()>& condition)
    {
        const auto silence = kavex::test::makeSine (2, kBlock, kRate, 110.0f, 0.0f);
        return kavex::test::dispatchMessagesUntil ([&]
            {
                playThrough (*instance, silence, kBlock);
                return condition(); },
            5000);
    }

    int hostProgramNamed (const juce::String& name)
    {
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == name)
                return i;

        return -1;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_P (HostedPlugin, ListsTheFortyFactoryPresetsAsProgramsWithTheBrowsersNames)
{
    ASSERT_EQ (instance->getNumPrograms(), 40);
    juce::StringArray listed, expected;
    for (int i = 0; i < 40; ++i)
    {
        listed.add (instance->getProgramName (i));
        expected.add (kTorvaFactoryPresets[(size_t) i].name);
    }

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (listed[0], "Drums - Punch (Subtle)");
        EXPECT_EQ (listed[17], "Bass - Mid Growl");
    }
    else
    {
        // JUCE's LV2 host lists a bundle's presets in lilv's order, not the plug-in's.
        listed.sort (false);
        expected.sort (false);
    }

    EXPECT_EQ (listed, expected);
}

TEST_P (HostedPlugin, ProgramSeventeenSetsBassMidGrowlAndLeavesAutoGainAndBypass)
{
    auto& autoGain = product ("Auto Gain");
    auto& bypass = product ("Bypass");
    autoGain.setValueNotifyingHost (0.0f);
    bypass.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (playUntil ([&]
        { return autoGain.getValue() < 0.5f && bypass.getValue() >= 0.5f; }));

    // The plug-in's program 17; JUCE's LV2 host numbers the bundle's presets its own way.
    const auto hostIndex = GetParam() == Format::vst3 ? 17 : hostProgramNamed ("Bass - Mid Growl");
    ASSERT_GE (hostIndex, 0);
    instance->setCurrentProgram (hostIndex);

    // The preset's row, read as the host shows it (the LV2 host without units).
    const std::pair<const char*, float> expected[] = {
        { "Input", 2.1f }, { "Drive", 56.0f }, { "Tone", -10.0f }, { "Clip", 30.0f }, { "Output", -3.8f }, { "Mix", 66.0f }
    };
    const auto shown = [&] (const char* name)
    { return product (name).getCurrentValueAsText(); };
    const auto allShown = [&]
    {
        for (const auto& [name, value] : expected)
            if (std::abs (shown (name).getFloatValue() - value) > 0.01f)
                return false;
        return shown ("Quality") == "4x";
    };
    playUntil (allShown);

    for (const auto& [name, value] : expected)
        EXPECT_NEAR (shown (name).getFloatValue(), value, 0.01f) << name << " shows " << shown (name);
    EXPECT_EQ (shown ("Quality"), "4x");

    EXPECT_EQ (instance->getCurrentProgram(), hostIndex);
    EXPECT_LT (autoGain.getValue(), 0.5f) << "auto gain stays off";
    EXPECT_GE (bypass.getValue(), 0.5f) << "bypass stays on";
}

// A host finds plug-ins by URI or by scanning folders, and another copy of the same plug-in
// (an older install in ~/.lv2, a packaged one) could answer in place of the bundle meant:
// every binary of the plug-in mapped into this process is the one of the bundle given.
TEST_P (HostedPlugin, RunsTheBinaryOfTheBundleItWasGiven)
{
    const auto bundle = bundleOf (GetParam());
    const auto binary = GetParam() == Format::vst3 ? bundle.getChildFile ("Contents/x86_64-linux/Kavex Torva.so")
                                                   : bundle.getChildFile ("libKavex Torva.so");
    const std::unique_ptr<char, decltype (&std::free)> resolved (realpath (binary.getFullPathName().toRawUTF8(), nullptr), &std::free);
    ASSERT_NE (resolved, nullptr) << binary.getFullPathName() << " does not exist";

    // The kernel names each mapped file by its resolved path, after the fifth field.
    juce::StringArray mapped;
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
        if (const auto slash = line.indexOfChar ('/'); slash >= 0 && line.endsWith ("/" + binary.getFileName()))
            mapped.addIfNotAlreadyThere (line.substring (slash));

    EXPECT_EQ (mapped.joinIntoString ("\n").toStdString(), std::string (resolved.get()));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
    [] (const auto& info)
    { return std::string (nameOf (info.param)); });

TEST (HostedVst3, TheOneParameterFlaggedAsTheBypassIsTheProductsAndAProgramParameterIsListed)
{
    auto instance = loadBuiltPlugin (Format::vst3, kRate, kBlock);
    ASSERT_NE (instance, nullptr);

    // The wrapper adds a "Bypass" of its own when the plug-in names none: then two would
    // be listed, and the host's would not be the product's.
    const auto bypasses = parametersNamed (*instance, "Bypass");
    ASSERT_EQ (bypasses.size(), 1);
    EXPECT_EQ (instance->getBypassParameter(), bypasses[0]);
    EXPECT_EQ (parametersNamed (*instance, "Program").size(), 1);
}

TEST (HostedLv2, TheHostsBypassIsTheEnabledPortAndTheProductsBypassIsListedOnce)
{
    auto instance = loadBuiltPlugin (Format::lv2, kRate, kBlock);
    ASSERT_NE (instance, nullptr);

    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (hostBypass);
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->getParameterID(), "sym:enabled");

    int productBypasses = 0;
    for (auto* parameter : parametersNamed (*instance, "Bypass"))
        productBypasses += parameter != hostBypass ? 1 : 0;
    EXPECT_EQ (productBypasses, 1);
}
