/*
 * Tests the functions behind the preset menu without an editor: building the menu, mapping an id
 * to its text or snapshot, and applying, capturing and recognising a sound. Menus are read back
 * into MenuLine trees and compared with expected trees made by small builders. The other path runs
 * from an id through findPresetSnapshot and applyPresetSnapshot into a processor's parameters and
 * back through recognisePresetId. Ids 1 to 40 are factory rows, 10000 and up are places in the
 * user bank's flat list, and 996 and 999 stand for the save command and the custom entry.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetMenu.h"

#include <cmath>
#include <vector>

namespace
{
// One line of a built menu, read back through the framework's own iterator.
struct MenuLine
{
    // 0 for separators and for lines that open a submenu; only lines that can be chosen carry an
    // id.
    int id;
    juce::String text;
    bool separator;
    // A vector of the enclosing type, which is still incomplete here; the standard allows that for
    // std::vector since C++17.
    std::vector<MenuLine> subMenu;

    bool operator== (const MenuLine& other) const
    {
        return id == other.id && text == other.text && separator == other.separator && subMenu == other.subMenu;
    }
};

// Lets googletest print a readable tree when two menus differ, with a line such as 996 "Save
// current as...".
std::ostream& operator<< (std::ostream& out, const MenuLine& line)
{
    out << (line.separator ? "----" : juce::String (line.id) + " \"" + line.text + "\"");

    if (! line.subMenu.empty())
    {
        out << " {";

        for (const auto& item : line.subMenu)
            out << " " << item;

        out << " }";
    }

    return out;
}

// Copies the menu depth first. It also expects every entry to be enabled and unticked, so it suits
// only menus built without a current preset.
std::vector<MenuLine> readMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        lines.push_back ({ item.itemID, item.text, item.isSeparator, item.subMenu != nullptr ? readMenu (*item.subMenu) : std::vector<MenuLine>{} });
    }

    return lines;
}

MenuLine item (int id, const juce::String& text)
{
    return { id, text, false, {} };
}
MenuLine separator()
{
    return { 0, {}, true, {} };
}
MenuLine subMenu (const juce::String& text, std::vector<MenuLine> items)
{
    return { 0, text, false, std::move (items) };
}

// Labels and order are spelled out by the caller, but names come from the factory table, so a
// renamed row does not upset the comparison. The ids have to exist in that table, as the lookup
// result is used unchecked.
MenuLine factoryGroup (const juce::String& label, std::initializer_list<int> ids)
{
    std::vector<MenuLine> items;

    for (const auto id : ids)
        items.push_back (item (id, findFactoryPreset (id)->name));

    return subMenu (label, std::move (items));
}

// The factory part of the menu as the product defines it: labels and ids in menu order.
std::vector<MenuLine> factoryMenu()
{
    // Each id from 1 to 40 appears once, though menu order is not id order: Drums ends with 33 and
    // Bass begins with 5.
    return {
        factoryGroup ("Drums", { 1, 2, 9, 10, 11, 12, 33 }),
        factoryGroup ("Bass", { 5, 6, 17, 18, 19, 20, 35 }),
        factoryGroup ("Vocals", { 3, 4, 13, 14, 15, 16, 34 }),
        factoryGroup ("Guitar", { 25, 26, 36 }),
        factoryGroup ("Keys", { 27, 28, 37 }),
        factoryGroup ("Synth", { 29, 30, 38 }),
        factoryGroup ("Mix Bus", { 7, 8, 21, 22, 39 }),
        factoryGroup ("Master", { 23, 24, 40 }),
        factoryGroup ("FX", { 31, 32 }),
    };
}

std::vector<MenuLine> commandLines()
{
    return { separator(), item (996, "Save current as..."), separator(), item (999, "CUSTOM PRESET") };
}

std::vector<MenuLine> joined (std::initializer_list<std::vector<MenuLine>> parts)
{
    std::vector<MenuLine> all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

// Values no factory row lies near, with the quality given.
TorvaPresetSnapshot farFromFactory (int qualityChoice)
{
    return { -9.0f, 91.0f, -77.0f, 3.0f, 7.5f, 12.0f, qualityChoice };
}

UserPresetBank bankOf (std::vector<UserPresetBank::Group> groups)
{
    UserPresetBank bank;
    bank.groups = std::move (groups);
    // Ids count along the flat list, which has to be rebuilt after the groups are set, or lookups
    // would not see the new presets.
    bank.rebuildFlat();
    return bank;
}

class LivePresets : public ::testing::Test
{
protected:
    float plain (const char* id) const { return processor.valueTreeState.getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        // setValueNotifyingHost takes a value from 0 to 1, so the plain one is converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // -1 stands for no answer at all, which differs from 999, the id for a sound that matches no
    // preset.
    int recognised() const { return kavex::recognisePresetId (processor.valueTreeState, bank).value_or (-1); }

    KavexTorvaAudioProcessor processor;
    UserPresetBank bank;
};

const char* const kPresetParameterIds[] = { "input", "drive", "tone", "clip", "output", "mix" };
} // namespace

TEST (PresetMenu, EmptyBankGivesTheNineFactoryGroupsThenTheTwoCommands)
{
    const auto lines = readMenu (kavex::createPresetMenu (UserPresetBank()));
    EXPECT_EQ (lines, joined ({ factoryMenu(), commandLines() }));
}

TEST (PresetMenu, UserGroupsFollowFxAfterASeparatorAndSameNamedGroupsListBoth)
{
    // Flat indices run through the groups in order: Alpha 0, Beta 1, Gamma 2, Delta 3, Epsilon 4.
    const auto bank = bankOf ({
        { "Mine", { { "Alpha", {} }, { "Beta", {} } } },
        { "Other", { { "Gamma", {} } } },
        { "Mine", { { "Delta", {} } } },
        { "mine", { { "Epsilon", {} } } },
    });

    // Both groups named Mine show this joined list, so Delta appears twice under one id, while
    // mine in lower case stays a group of its own.
    const auto mine = subMenu ("Mine", { item (10000, "Alpha"), item (10001, "Beta"), item (10003, "Delta") });
    const std::vector<MenuLine> userPart{
        separator(),
        mine,
        subMenu ("Other", { item (10002, "Gamma") }),
        mine,
        subMenu ("mine", { item (10004, "Epsilon") }),
    };

    EXPECT_EQ (readMenu (kavex::createPresetMenu (bank)), joined ({ factoryMenu(), userPart, commandLines() }));
}

TEST_F (LivePresets, FreshProcessorMatchesNoPreset)
{
    EXPECT_EQ (recognised(), 999);
}

TEST_F (LivePresets, EveryFactoryPresetAppliedIsRecognisedAsItself)
{
    for (const auto& row : kTorvaFactoryPresets)
    {
        kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (row.id, bank));
        // Fails if two rows lie within tolerance of each other, since one id would then be
        // reported for both.
        EXPECT_EQ (recognised(), row.id) << row.name;
    }
}

TEST_F (LivePresets, MidGrowlSetsItsValuesAndFourTimesOversamplingButLeavesTheSwitches)
{
    // Set to known values first; they are not part of a snapshot and have to come through
    // unchanged.
    setPlain ("autoGain", 0.0f);
    setPlain ("bypass", 1.0f);

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (18, bank));

    const float expected[] = { 2.1f, 56.0f, -10.0f, 30.0f, -3.8f, 66.0f };

    for (std::size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (plain (kPresetParameterIds[i]), expected[i], 1.0e-4f) << kPresetParameterIds[i];

    EXPECT_EQ (processor.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "4x");
    EXPECT_EQ (plain ("autoGain"), 0.0f);
    EXPECT_EQ (plain ("bypass"), 1.0f);
}

namespace
{
// Records what the host is told while a preset is applied.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begin and end share one counter, so zero proves that neither was sent.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<int> changed;
    int gestures = 0;
};
} // namespace

TEST_F (LivePresets, ApplyingTellsTheHostOfTheSevenValuesInOrderWithoutGestures)
{
    HostRecorder host;
    processor.addListener (&host);
    // Each of the seven values differs from its default in the fresh processor, so each is a real
    // change.
    kavex::applyPresetSnapshot (processor.valueTreeState, farFromFactory (2));
    // The recorder is a local that dies before the fixture's processor, so it has to be removed.
    processor.removeListener (&host);

    std::vector<int> expected;

    for (const auto* id : { "input", "drive", "tone", "clip", "output", "mix", "quality" })
        expected.push_back (processor.valueTreeState.getParameter (id)->getParameterIndex());

    EXPECT_EQ (host.changed, expected);
    EXPECT_EQ (host.gestures, 0);
}

TEST_F (LivePresets, EachValueMatchesWithinTheToleranceAndNotBeyondIt)
{
    // The knobs move in steps of 0.1: one step stays within 0.11, two leave it.
    struct Case
    {
        float offset;
        bool stillMatches;
    };

    const Case cases[] = { { 0.1f, true }, { -0.1f, true }, { 0.2f, false }, { -0.2f, false }, { 5.0f, false } };
    const auto& row = *findFactoryPreset (5);

    for (const auto* id : kPresetParameterIds)
    {
        for (const auto& c : cases)
        {
            // Applied anew for each case, so that offsets do not add up.
            kavex::applyPresetSnapshot (processor.valueTreeState, row.snapshot);
            ASSERT_EQ (recognised(), 5);

            setPlain (id, plain (id) + c.offset);
            EXPECT_EQ (recognised(), c.stillMatches ? 5 : 999) << id << " moved by " << c.offset;
        }
    }
}

TEST_F (LivePresets, AnotherQualityIsAnotherSetting)
{
    kavex::applyPresetSnapshot (processor.valueTreeState, findFactoryPreset (5)->snapshot);
    setPlain ("quality", 3.0f);
    EXPECT_EQ (recognised(), 999);
}

TEST_F (LivePresets, QualityBeyondTheChoicesAppliesAsTheNearestEndAndIsRecognised)
{
    // -2 applies as choice 0, Auto, and 7 as 3, 8x. Recognition then has to bring the stored
    // number into range as well, since 7 would never equal the live 3. Different mix values, 12
    // and 50, keep the two apart.
    bank = bankOf ({ { "Mine", { { "Low", farFromFactory (-2) }, { "High", { -9.0f, 91.0f, -77.0f, 3.0f, 7.5f, 50.0f, 7 } } } } });

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (10001, bank));
    EXPECT_EQ (processor.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "8x");
    EXPECT_EQ (recognised(), 10001);

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (10000, bank));
    EXPECT_EQ (processor.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "Auto");
    EXPECT_EQ (recognised(), 10000);
}

TEST_F (LivePresets, ValueBeyondItsRangeLandsOnTheEndAndIsThenNotRecognised)
{
    auto snapshot = farFromFactory (1);
    snapshot.inputDb = 40.0f;
    snapshot.mixPct = -30.0f;
    bank = bankOf ({ { "Mine", { { "Loud", snapshot } } } });

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (10000, bank));

    // 40 lands on 24 and -30 on 0. Unlike quality, stored knob values are compared as they are, so
    // the difference of 16 in input is beyond the tolerance.
    EXPECT_EQ (plain ("input"), 24.0f);
    EXPECT_EQ (plain ("mix"), 0.0f);
    EXPECT_EQ (recognised(), 999);
}

TEST_F (LivePresets, FactoryRowsWinOverAUserPresetOfTheSameSound)
{
    // Both changes stay within 0.11, so the live sound matches factory row 1 as well as the user
    // preset, and the factory id is reported.
    auto nearPunch = findFactoryPreset (1)->snapshot;
    nearPunch.drivePct += 0.1f;
    nearPunch.outputDb -= 0.1f;
    bank = bankOf ({ { "Mine", { { "Other", farFromFactory (0) }, { "Punchy", nearPunch } } } });

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (10001, bank));
    EXPECT_EQ (recognised(), 1);
    EXPECT_EQ (kavex::presetTextForId (1, bank), juce::String ("Drums - Punch (Subtle)"));
}

TEST_F (LivePresets, EarlierUserPresetWinsOverALaterOneOfTheSameSound)
{
    bank = bankOf ({ { "A", { { "First", farFromFactory (2) } } }, { "B", { { "Second", farFromFactory (2) } } } });

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (10001, bank));
    EXPECT_EQ (recognised(), 10000);
}

TEST (PresetMatching, NaNNeverMatches)
{
    auto live = findFactoryPreset (1)->snapshot;
    EXPECT_TRUE (kavex::presetMatches (findFactoryPreset (1)->snapshot, live));

    // Comparisons with NaN are false, so a check that only rejects differences above the tolerance
    // would let this through.
    live.tone = std::nanf ("");
    EXPECT_FALSE (kavex::presetMatches (findFactoryPreset (1)->snapshot, live));
}

TEST (PresetIds, TextShownForEachKindOfId)
{
    // A user group may share a factory label; ids keep them apart, as with 1 and 10000 below,
    // which both read Drums.
    const auto bank = bankOf ({ { "Drums", { { "Kick", {} }, { "Snare", {} } } }, { "Keys", { { "Rhodes", {} } } } });

    struct Case
    {
        int id;
        std::optional<juce::String> text;
    };

    // Besides valid ids these are the neighbours of each range: 0 and 41 around the factory rows,
    // 9999 and 10003 around the three user presets. 996 is a command and has no text to show.
    const Case cases[] = {
        { 999, juce::String ("CUSTOM PRESET") },
        { 1, juce::String ("Drums - Punch (Subtle)") },
        { 18, juce::String ("Bass - Mid Growl") },
        { 40, juce::String ("Master - Vinyl Sheen") },
        { 10000, juce::String ("Drums - Kick") },
        { 10002, juce::String ("Keys - Rhodes") },
        { 10003, std::nullopt },
        { 9999, std::nullopt },
        { 996, std::nullopt },
        { 0, std::nullopt },
        { 41, std::nullopt },
        { -1, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kavex::presetTextForId (c.id, bank), c.text) << c.id;
}

TEST (PresetIds, OnlyPresetsHaveSomethingToApply)
{
    const auto bank = bankOf ({ { "Mine", { { "One", farFromFactory (2) } } } });

    // 999 has a text but no values, and 10001 is one past the only user preset.
    for (const auto id : { 0, 41, 996, 999, 9999, 10001 })
        EXPECT_FALSE (kavex::findPresetSnapshot (id, bank).has_value()) << id;

    EXPECT_EQ (kavex::findPresetSnapshot (10000, bank)->drivePct, 91.0f);
    EXPECT_EQ (kavex::findPresetSnapshot (2, bank)->qualityChoice, 3);
}

namespace
{
// A processor that lacks "mix", as a processor of another version might.
class ProcessorWithoutMix : public juce::AudioProcessor
{
public:
    ProcessorWithoutMix()
        : state (*this, nullptr, "PARAMETERS", createLayout())
    {
    }

    // Static, because it runs in the constructor's initialiser list, before state exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        // The range of -100 to 100 holds the drive of 36 from preset 1 without clamping it.
        for (const auto* id : { "input", "drive", "tone", "clip", "output" })
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, id, -100.0f, 100.0f, 0.0f));

        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "quality", 1 }, "Quality", juce::StringArray{ "Auto", "2x", "4x", "8x" }, 0));
        return layout;
    }

    // The overrides from here on only make the class concrete; the test uses nothing but its
    // parameters.
    const juce::String getName() const override { return "without mix"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (PresetsWithAMissingParameter, AreAppliedWithoutItCapturedAsZeroAndNotRecognised)
{
    ProcessorWithoutMix processor;
    const auto& punch = findFactoryPreset (1)->snapshot;

    kavex::applyPresetSnapshot (processor.state, punch);
    EXPECT_EQ (processor.state.getRawParameterValue ("drive")->load(), 36.0f);

    const auto captured = kavex::captureCurrentSnapshot (processor.state);
    EXPECT_EQ (captured.drivePct, 36.0f);
    EXPECT_EQ (captured.mixPct, 0.0f);
    // No value at all, where a full processor would give 999: without one of the parameters there
    // is no complete sound to compare.
    EXPECT_FALSE (kavex::recognisePresetId (processor.state, UserPresetBank()).has_value());
}

TEST_F (LivePresets, CaptureReadsThePlainValuesWithTheQualityAsAChoice)
{
    const TorvaPresetSnapshot values{ 1.5f, 33.3f, -12.0f, 45.6f, -2.2f, 77.7f, 2 };
    kavex::applyPresetSnapshot (processor.valueTreeState, values);

    const auto captured = kavex::captureCurrentSnapshot (processor.valueTreeState);
    // Floats are compared within 1.0e-4 to allow for rounding on the way through the parameters;
    // the choice is an int and has to be exact.
    EXPECT_NEAR (captured.inputDb, 1.5f, 1.0e-4f);
    EXPECT_NEAR (captured.drivePct, 33.3f, 1.0e-4f);
    EXPECT_NEAR (captured.tone, -12.0f, 1.0e-4f);
    EXPECT_NEAR (captured.clipPct, 45.6f, 1.0e-4f);
    EXPECT_NEAR (captured.outputDb, -2.2f, 1.0e-4f);
    EXPECT_NEAR (captured.mixPct, 77.7f, 1.0e-4f);
    EXPECT_EQ (captured.qualityChoice, 2);
}
