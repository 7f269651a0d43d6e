/*
 * These tests hold the processor's host programs to the factory presets of the editor's menu.
 * Names are compared with the menu's texts, and choosing a program is compared with applying the
 * same preset snapshot to a second processor. Saved state blocks serve as the measure of equality,
 * so a difference in anything the state stores fails a test. A program index is one less than the
 * preset's menu id throughout.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetMenu.h"
#include "support/SignalHelpers.h"

using namespace kavex::test;

namespace
{
// Returns the whole saved state, so two processors, or one processor at two moments, can be
// compared byte for byte.
juce::MemoryBlock save (KavexTorvaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// What the host is told of, parameter by parameter.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<int> changed;
};
} // namespace

TEST (PluginProcessorPrograms, AreTheFortyFactoryPresetsUnderTheBrowsersNames)
{
    KavexTorvaAudioProcessor processor;
    const UserPresetBank noUserPresets;

    ASSERT_EQ (processor.getNumPrograms(), 40);
    EXPECT_EQ (processor.getProgramName (0), "Drums - Punch (Subtle)");
    EXPECT_EQ (processor.getProgramName (17), "Bass - Mid Growl");
    EXPECT_EQ (processor.getProgramName (39), "Master - Vinyl Sheen");

    // Program i is menu id i + 1, so program 17 is id 18. An id without a text becomes "(none)",
    // which fails as a readable mismatch.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (processor.getProgramName (i), kavex::presetTextForId (i + 1, noUserPresets).value_or ("(none)")) << i;

    EXPECT_EQ (processor.getProgramName (-1), juce::String());
    EXPECT_EQ (processor.getProgramName (40), juce::String());
    processor.changeProgramName (17, "Renamed");
    EXPECT_EQ (processor.getProgramName (17), "Bass - Mid Growl");
}

TEST (PluginProcessorPrograms, SettingOneAppliesItAsTheEditorsMenuDoes)
{
    // Auto gain off and bypass on, away from their defaults, so that touching them shows.
    KavexTorvaAudioProcessor viaProgram, viaMenu;
    for (auto* processor : { &viaProgram, &viaMenu })
    {
        setParameter (processor->valueTreeState, "autoGain", 0.0f);
        setParameter (processor->valueTreeState, "bypass", 1.0f);
    }

    // Listening starts after the setup above, whose parameter changes would otherwise be counted,
    // and ends before the recorder is destroyed, which happens before the processor's own
    // destruction.
    HostRecorder host;
    viaProgram.addListener (&host);
    viaProgram.setCurrentProgram (17);
    viaProgram.removeListener (&host);
    const UserPresetBank noUserPresets;
    kavex::applyPresetSnapshot (viaMenu.valueTreeState, *kavex::findPresetSnapshot (18, noUserPresets));

    EXPECT_EQ (save (viaProgram), save (viaMenu));
    EXPECT_EQ (host.changed.size(), 7u) << "each of the seven values through the host";
    EXPECT_NEAR (getParameter (viaProgram.valueTreeState, "drive"), 56.0f, 1.0e-4f);
    EXPECT_EQ (viaProgram.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "4x");
    EXPECT_EQ (getParameter (viaProgram.valueTreeState, "autoGain"), 0.0f);
    EXPECT_EQ (getParameter (viaProgram.valueTreeState, "bypass"), 1.0f);
    // What the editor's preset box shows on its next tick.
    EXPECT_EQ (kavex::recognisePresetId (viaProgram.valueTreeState, noUserPresets), 18);
}

TEST (PluginProcessorPrograms, CurrentIsTheLastSetAndZeroBeforeAnyAndAfterAStateLoad)
{
    KavexTorvaAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (17);
    EXPECT_EQ (processor.getCurrentProgram(), 17);
    const auto afterSeventeen = save (processor);

    // No such program: nothing changes.
    for (const auto index : { -1, 40 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 17) << index;
        EXPECT_EQ (save (processor), afterSeventeen) << index;
    }

    // Program 4 makes both the parameters and the current index differ from the saved ones. The 0
    // expected after the load can then be neither a leftover 4 nor a 17 read from the state.
    processor.setCurrentProgram (4);
    processor.setStateInformation (afterSeventeen.getData(), (int) afterSeventeen.getSize());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (save (processor), afterSeventeen) << "the state records no program";
}
