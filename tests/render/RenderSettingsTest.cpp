/*
 * Checks how RenderSettings turns preset, state and set steps into parameter values on a real
 * processor. The fixture writes a user preset bank to a temporary folder; each test then applies
 * steps in order and compares the expected values with those in the processor's saved state rather
 * than with its live parameters. The last test feeds in steps that must be refused, and checks
 * both the message and that the saved state is as it was before.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/UserPresetBank.h"
#include "render/RenderSettings.h"
#include "support/TemporaryFolder.h"

#include <map>

namespace
{
using kavex::render::RenderSettings;
using kavex::render::SettingStep;
using Kind = SettingStep::Kind;
using PlainValues = std::map<juce::String, float>;

// The parameter values as the processor saves them: what a later run of the plug-in gets.
PlainValues valuesInState (KavexTorvaAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    PlainValues values;
    // Data without JUCE's binary XML wrapping gives a null pointer; the map then stays empty and
    // expectValues fails on the first id it looks for.
    if (xml != nullptr)
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    return values;
}

// The keys are the parameter ids used in the saved state, so the result can be compared with
// valuesInState entry by entry. autoGain and bypass have no entry here, so the preset tests leave
// them unchecked.
PlainValues snapshotValues (const TorvaPresetSnapshot& s)
{
    return { { "input", s.inputDb }, { "drive", s.drivePct }, { "tone", s.tone }, { "clip", s.clipPct }, { "output", s.outputDb },
        { "mix", s.mixPct }, { "quality", (float) s.qualityChoice } };
}

// Compares one way only: an id that is in actual but not in expected is ignored. The tolerance
// takes up float rounding on the way through normalised values and the saved state.
void expectValues (const PlainValues& expected, const PlainValues& actual)
{
    for (const auto& [id, value] : expected)
    {
        // A missing id leaves this function here, before at() would throw; the calling test itself
        // goes on.
        ASSERT_EQ (actual.count (id), 1u) << id;
        EXPECT_NEAR (actual.at (id), value, 1.0e-4f) << id;
    }
}

class RenderSettingsTest : public ::testing::Test
{
protected:
    // The members below are initialised before this body runs, so settings already exists when the
    // bank is written. A RenderSettings that read the file in its constructor would miss these
    // presets.
    RenderSettingsTest()
    {
        // A user bank with a group of its own and one whose name a factory preset has.
        UserPresetBank bank (bankFile);
        // The values are in the order input, drive, tone, clip, output, mix, quality.
        bank.addOrReplace ("Stems", "Hot Bass", { 3.0f, 77.0f, -12.0f, 40.0f, -6.0f, 90.0f, 2 });
        bank.addOrReplace ("Drums", "Punch (Subtle)", { -9.0f, 5.0f, 50.0f, 60.0f, 9.0f, 10.0f, 1 });
        bank.saveToDefaultFile();
    }

    // Stops at the first step that reports a problem and returns its message; nullopt means that
    // every step was accepted. Steps before the refused one have been applied by then.
    std::optional<juce::String> apply (std::initializer_list<SettingStep> steps)
    {
        for (const auto& step : steps)
            if (auto problem = settings.apply (step))
                return problem;
        return {};
    }

    // The order of these members matters: bankFile is made from folder, and settings takes the
    // processor, its tree and bankFile. Destruction runs the other way, so the folder goes last.
    kavex::test::TemporaryFolder folder;
    juce::File bankFile = folder.getChildFile ("user_presets.json");
    KavexTorvaAudioProcessor processor;
    RenderSettings settings{ processor, processor.valueTreeState, bankFile };
};

TEST_F (RenderSettingsTest, FactoryPresetByItsMenuNameGivesItsValues)
{
    // The presets go onto the same processor in turn, so each has to replace the values left by
    // the one before. The ids must exist, as the lookup's result is dereferenced.
    for (const int id : { 1, 18, 40 })
    {
        const auto& row = *findFactoryPreset (id);
        ASSERT_EQ (apply ({ { Kind::preset, row.name } }), std::nullopt) << row.name;
        expectValues (snapshotValues (row.snapshot), valuesInState (processor));
    }
}

TEST_F (RenderSettingsTest, UserPresetByGroupAndNameGivesItsValues)
{
    ASSERT_EQ (apply ({ { Kind::preset, "Stems - Hot Bass" } }), std::nullopt);
    expectValues ({ { "input", 3.0f }, { "drive", 77.0f }, { "tone", -12.0f }, { "clip", 40.0f }, { "output", -6.0f }, { "mix", 90.0f }, { "quality", 2.0f } },
        valuesInState (processor));
}

TEST_F (RenderSettingsTest, FactoryNameWinsOverAUserPresetOfTheSameName)
{
    // The bank's preset of this name has input -9 and drive 5, which is what a lookup that tried
    // the user bank first would give.
    ASSERT_EQ (apply ({ { Kind::preset, "Drums - Punch (Subtle)" } }), std::nullopt);
    expectValues (snapshotValues (findFactoryPreset (1)->snapshot), valuesInState (processor));
}

TEST_F (RenderSettingsTest, StateFileGivesEveryParameterItHolds)
{
    // A second processor makes the state, so these values can reach the one under test only
    // through the file.
    KavexTorvaAudioProcessor saver;
    const PlainValues saved{ { "input", -7.5f }, { "drive", 64.0f }, { "tone", -33.0f }, { "clip", 71.0f }, { "output", 4.5f },
        { "mix", 25.0f }, { "quality", 3.0f }, { "autoGain", 0.0f }, { "bypass", 1.0f } };
    for (const auto& [id, value] : saved)
    {
        auto* parameter = saver.valueTreeState.getParameter (id);
        // setValueNotifyingHost takes a normalised value from 0 to 1, hence the conversion from
        // plain units.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    saver.getStateInformation (state);
    const auto stateFile = folder.getChildFile ("saved.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    ASSERT_EQ (apply ({ { Kind::state, stateFile.getFullPathName() } }), std::nullopt);
    expectValues (saved, valuesInState (processor));
}

TEST_F (RenderSettingsTest, SetTakesEachParameterInTheEditorsUnits)
{
    // Mixes the accepted spellings: a unit with or without a space, a plus sign, a bare number,
    // choices in different case. quality=8x is stored as 3, its index in Auto, 2x, 4x, 8x.
    ASSERT_EQ (apply ({ { Kind::set, "input=-6.5 dB" }, { Kind::set, "drive=60%" }, { Kind::set, "tone=+25" }, { Kind::set, "clip=45" },
                   { Kind::set, "output=-3dB" }, { Kind::set, "mix=50" }, { Kind::set, "quality=8x" }, { Kind::set, "autoGain=Off" },
                   { Kind::set, "bypass=on" } }),
        std::nullopt);
    expectValues ({ { "input", -6.5f }, { "drive", 60.0f }, { "tone", 25.0f }, { "clip", 45.0f }, { "output", -3.0f }, { "mix", 50.0f },
                      { "quality", 3.0f }, { "autoGain", 0.0f }, { "bypass", 1.0f } },
        valuesInState (processor));
}

TEST_F (RenderSettingsTest, LaterOptionsOverrideEarlierOnes)
{
    const auto& growl = *findFactoryPreset (18);
    // The preset replaces the earlier drive=10, while mix=12 comes after it and stays.
    ASSERT_EQ (apply ({ { Kind::set, "drive=10" }, { Kind::preset, growl.name }, { Kind::set, "mix=12" } }), std::nullopt);
    auto expected = snapshotValues (growl.snapshot);
    expected["mix"] = 12.0f;
    expectValues (expected, valuesInState (processor));
}

// A step that must be refused, with fragments its message must contain; the rest of the wording is
// left free.
struct BadSetting
{
    SettingStep step;
    std::vector<const char*> messageParts;
};

TEST_F (RenderSettingsTest, BadSettingNamesWhatIsValidAndChangesNothing)
{
    const auto stateFile = folder.getChildFile ("not-a.state");
    // Bare XML text lacks the header that copyXmlToBinary writes before it.
    stateFile.replaceWithText ("<PARAMETERS/>");
    // Another plug-in's state, in the same wrapping.
    juce::MemoryBlock otherState;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_PLUGIN"), otherState);
    const auto otherStateFile = folder.getChildFile ("other.state");
    otherStateFile.replaceWithData (otherState.getData(), otherState.getSize());
    // mix=nan has a case of its own because number parsers often accept "nan", and comparisons
    // with NaN are false, so a plain range check could let it through.
    const BadSetting cases[]{
        { { Kind::preset, "Mid Growl" }, { "unknown preset \"Mid Growl\"", "\"Bass - Mid Growl\"" } },
        { { Kind::preset, "Stems - Hot Bas" }, { "unknown preset", "\"Stems - Hot Bass\"" } },
        { { Kind::set, "gain=3" }, { "unknown parameter \"gain\"", "input, drive, tone, clip, output, mix, quality, autoGain, bypass" } },
        { { Kind::set, "drive=150" }, { "out of range", "drive takes 0 to 100 %" } },
        { { Kind::set, "input=-30dB" }, { "out of range", "input takes -24 to 24 dB" } },
        { { Kind::set, "tone=loud" }, { "not a number", "tone takes -100 to 100" } },
        { { Kind::set, "mix=nan" }, { "not a number" } },
        { { Kind::set, "quality=16x" }, { "quality takes Auto, 2x, 4x or 8x" } },
        { { Kind::set, "bypass=maybe" }, { "bypass takes Off or On" } },
        { { Kind::state, stateFile.getFullPathName() }, { "not a state saved by Kavex Torva" } },
        { { Kind::state, otherStateFile.getFullPathName() }, { "not a state saved by Kavex Torva" } },
        { { Kind::state, folder.getChildFile ("missing.state").getFullPathName() }, { "no such file" } },
    };

    // Taken once for all cases: a change left behind by one of them would show up in the later
    // ones too.
    const auto before = valuesInState (processor);
    for (const auto& bad : cases)
    {
        const auto problem = apply ({ bad.step });
        ASSERT_TRUE (problem.has_value()) << bad.step.text;
        EXPECT_FALSE (problem->containsChar ('\n')) << *problem;
        for (const auto* part : bad.messageParts)
            EXPECT_TRUE (problem->contains (part)) << *problem << " lacks " << part;
        // An exact comparison is possible here, as both maps come the same way from an untouched
        // processor.
        EXPECT_EQ (valuesInState (processor), before) << bad.step.text;
    }
}
} // namespace
