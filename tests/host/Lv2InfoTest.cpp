#include "HostedPlugin.h"
#include "presets/PresetSnapshot.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
// The labels lv2info prints under "Presets:", one a line, up to the blank line after them.
juce::StringArray presetLabelsIn (const juce::String& lv2infoOutput)
{
    juce::StringArray labels;
    auto lines = juce::StringArray::fromLines (lv2infoOutput);
    const auto first = lines.indexOf ("\tPresets: ") + 1;

    if (first == 0)
        return labels;

    for (int i = first; i < lines.size() && lines[i].trim().isNotEmpty(); ++i)
        labels.add (lines[i].trim());

    return labels;
}
} // namespace

// Outside the framework: lilv's own tool reads the built bundle as any LV2 host does.
TEST (Lv2Info, ListsTheFortyFactoryPresetsByName)
{
    const auto lv2Folder = kavex::host_test::bundleOf (kavex::host_test::Format::lv2).getParentDirectory();
    ASSERT_EQ (setenv ("LV2_PATH", lv2Folder.getFullPathName().toRawUTF8(), 1), 0);

    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray{ "lv2info", KAVEX_LV2_URI })) << "lv2info (Debian's lilv-utils) is missing";
    const auto output = lv2info.readAllProcessOutput();
    ASSERT_EQ (lv2info.getExitCode(), 0u) << output;

    auto labels = presetLabelsIn (output);
    juce::StringArray expected;
    for (const auto& row : kTorvaFactoryPresets)
        expected.add (row.name);

    // lilv lists the presets in an order of its own.
    labels.sort (false);
    expected.sort (false);
    EXPECT_EQ (labels.size(), 40) << output;
    EXPECT_EQ (labels, expected) << output;
}
