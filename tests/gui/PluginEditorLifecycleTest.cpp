#include <gtest/gtest.h>

#include "support/EditorRig.h"

using kavex::test::EditorRig;

namespace
{
TEST (EditorLifecycle, OpeningAndClosingFiftyTimesOnOneProcessorLeavesItWorking)
{
    EditorRig rig;
    rig.editor.reset();

    for (int i = 0; i < 50; ++i)
    {
        auto editor = kavex::test::openEditor (rig.processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (rig.processor.getActiveEditor(), editor.get());

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    EXPECT_EQ (rig.processor.getActiveEditor(), nullptr);

    // A closed editor that left a listener behind would be called here.
    for (const auto* id : { "input", "drive", "tone", "clip", "output", "mix", "quality", "autoGain", "bypass" })
        rig.setParameter (id, rig.processor.valueTreeState.getParameter (id)->getNormalisableRange().convertFrom0to1 (0.5f));

    rig.renderBlock();
    rig.editor = kavex::test::openEditor (rig.processor);
    EXPECT_EQ (rig.child<juce::Slider> ("knob-drive").getValue(), rig.parameter ("drive"));
}
} // namespace
