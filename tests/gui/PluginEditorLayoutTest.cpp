/*
 * Checks which children the editor shows in its main and settings views and where each one sits,
 * along with the tooltips and the preset box. Two tables pair a finder for each child with its
 * expected rectangle; the tests compare the set of visible children with the set the table finds,
 * then compare the bounds one by one. The gear switches between the views, so a test that clicks
 * it first puts the editor on the desktop. The rectangles hold for the fixed size of 890 x 260.
 */
#include <gtest/gtest.h>

#include "support/EditorRig.h"

#include <set>

using kavex::test::EditorRig;

namespace
{
// One row of a view's table. It stores a way to find the child, not a pointer, because the tables
// are built before any test has opened an editor and each test has an editor of its own.
struct PlacedChild
{
    const char* name;
    std::function<juce::Component&(EditorRig&)> find;
    // Relative to the editor, as getBounds gives it for a direct child.
    juce::Rectangle<int> bounds;
};

juce::Component& byId (EditorRig& rig, const char* id)
{
    return rig.child (id);
}

// Finds a child that has no id of its own by its type. There must be exactly one of that type, or
// the row would not say which is meant.
template <typename ComponentType>
juce::Component& only (EditorRig& rig)
{
    const auto found = rig.childrenOfType<ComponentType>();
    jassert (found.size() == 1);
    return *found.front();
}

// A name such as "TONE" stands on two labels, one under the knob and one beside the learn button.
// They are told apart by their order in the rig's list: the knob's label is first and the learn
// label last, so adding the labels to the editor in another order would swap the two.
juce::Component& knobCaption (EditorRig& rig, const char* text)
{
    return *rig.labelsReading (text).front();
}
juce::Component& learnCaption (EditorRig& rig, const char* text)
{
    return *rig.labelsReading (text).back();
}

// The main view at 890 x 260: the panel is 842 wide, so the knob row sits at its left edge.
const std::vector<PlacedChild> kMainView{
    { "gear", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "settings-button"); },
        { 869, 10, 18, 18 } },
    { "preset box", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "preset-box"); },
        { 67, 26, 208, 24 } },
    { "bypass", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "bypass-button"); },
        { 732, 26, 92, 24 } },
    { "hero", [] (EditorRig& r) -> juce::Component&
        { return only<TorvaHeroComponent> (r); },
        { 62, 72, 766, 32 } },
    { "tone", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "knob-tone"); },
        { 44, 114, 112, 112 } },
    { "drive", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "knob-drive"); },
        { 148, 114, 112, 112 } },
    { "input", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "knob-input"); },
        { 272, 120, 100, 100 } },
    { "meter", [] (EditorRig& r) -> juce::Component&
        { return only<VUMeterComponent> (r); },
        { 384, 112, 132, 134 } },
    { "output", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "knob-output"); },
        { 528, 120, 100, 100 } },
    { "clip", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "knob-clip"); },
        { 640, 114, 112, 112 } },
    { "mix", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "knob-mix"); },
        { 734, 114, 112, 112 } },
    { "TONE caption", [] (EditorRig& r) -> juce::Component&
        { return knobCaption (r, "TONE"); },
        { 44, 211, 112, 16 } },
    { "DRIVE caption", [] (EditorRig& r) -> juce::Component&
        { return knobCaption (r, "DRIVE"); },
        { 148, 211, 112, 16 } },
    { "INPUT caption", [] (EditorRig& r) -> juce::Component&
        { return knobCaption (r, "INPUT"); },
        { 272, 211, 100, 16 } },
    { "OUTPUT caption", [] (EditorRig& r) -> juce::Component&
        { return knobCaption (r, "OUTPUT"); },
        { 528, 211, 100, 16 } },
    { "CLIP caption", [] (EditorRig& r) -> juce::Component&
        { return knobCaption (r, "CLIP"); },
        { 640, 211, 112, 16 } },
    { "MIX caption", [] (EditorRig& r) -> juce::Component&
        { return knobCaption (r, "MIX"); },
        { 734, 211, 112, 16 } },
};

// The settings view at 890 x 260: cw 802, ch 228, top 36, colX 433, gap 24, rightX 501.
const std::vector<PlacedChild> kSettingsView{
    { "TONE learn caption", [] (EditorRig& r) -> juce::Component&
        { return learnCaption (r, "TONE"); },
        { 44, 100, 96, 24 } },
    { "TONE learn", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "midi-learn-button-tone"); },
        { 148, 101, 66, 22 } },
    { "DRIVE learn caption", [] (EditorRig& r) -> juce::Component&
        { return learnCaption (r, "DRIVE"); },
        { 226, 100, 96, 24 } },
    { "DRIVE learn", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "midi-learn-button-drive"); },
        { 330, 101, 66, 22 } },
    { "INPUT learn caption", [] (EditorRig& r) -> juce::Component&
        { return learnCaption (r, "INPUT"); },
        { 44, 132, 96, 24 } },
    { "INPUT learn", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "midi-learn-button-input"); },
        { 148, 133, 66, 22 } },
    { "OUTPUT learn caption", [] (EditorRig& r) -> juce::Component&
        { return learnCaption (r, "OUTPUT"); },
        { 226, 132, 96, 24 } },
    { "OUTPUT learn", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "midi-learn-button-output"); },
        { 330, 133, 66, 22 } },
    { "CLIP learn caption", [] (EditorRig& r) -> juce::Component&
        { return learnCaption (r, "CLIP"); },
        { 44, 164, 96, 24 } },
    { "CLIP learn", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "midi-learn-button-clip"); },
        { 148, 165, 66, 22 } },
    { "MIX learn caption", [] (EditorRig& r) -> juce::Component&
        { return learnCaption (r, "MIX"); },
        { 226, 164, 96, 24 } },
    { "MIX learn", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "midi-learn-button-mix"); },
        { 330, 165, 66, 22 } },
    { "QUALITY caption", [] (EditorRig& r) -> juce::Component&
        { return *r.labelsReading ("QUALITY").front(); },
        { 501, 106, 92, 24 } },
    { "quality box", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "quality-box"); },
        { 597, 106, 130, 24 } },
    { "auto gain", [] (EditorRig& r) -> juce::Component&
        { return only<juce::ToggleButton> (r); },
        { 501, 148, 335, 22 } },
    { "gear", [] (EditorRig& r) -> juce::Component&
        { return byId (r, "settings-button"); },
        { 869, 10, 18, 18 } },
};

// Looks at direct children and at each one's own visible flag, so it works without the editor
// being on the desktop. A set of pointers makes the order of the children irrelevant.
std::set<juce::Component*> visibleChildren (EditorRig& rig)
{
    std::set<juce::Component*> visible;

    for (auto* c : rig.editor->getChildren())
        if (c->isVisible())
            visible.insert (c);

    return visible;
}

// Compared for equality with visibleChildren this works both ways: a listed child that is hidden
// fails, and so does a visible child missing from the table. A control added to a view therefore
// needs a row here too.
std::set<juce::Component*> componentsOf (EditorRig& rig, const std::vector<PlacedChild>& view)
{
    std::set<juce::Component*> components;

    for (const auto& placed : view)
        components.insert (&placed.find (rig));

    return components;
}

// The rectangles are exact, and some overlap on purpose of the table: the tone knob spans x 44 to
// 156 while drive starts at 148, and the captions at y 211 lie over the foot of knobs that reach
// 226. In settings a 22-high learn button sits one pixel below the top of its 24-high caption, as
// with 101 and 100.
void expectPlaced (EditorRig& rig, const std::vector<PlacedChild>& view)
{
    for (const auto& placed : view)
        EXPECT_EQ (placed.find (rig).getBounds(), placed.bounds) << placed.name;
}

class EditorLayout : public ::testing::Test
{
protected:
    // Each click toggles the view, so an odd number of clicks ends in settings and an even number
    // in the main view.
    void clickGear()
    {
        rig.click (rig.child ("settings-button"));
    }

    EditorRig rig;
};

TEST_F (EditorLayout, OpensAtItsFixedSizeInTheMainViewWithEveryRectangleInPlace)
{
    EXPECT_EQ (rig.editor->getWidth(), 890);
    EXPECT_EQ (rig.editor->getHeight(), 260);
    EXPECT_FALSE (rig.editor->isResizable());
    // No click and no desktop are needed here: visibility and bounds are already settled when the
    // editor opens.
    EXPECT_EQ (visibleChildren (rig), componentsOf (rig, kMainView));
    expectPlaced (rig, kMainView);
}

TEST_F (EditorLayout, GearShowsOnlyTheSettingsChildrenAndTheGear)
{
    rig.showOnDesktop();
    clickGear();

    // The gear is in both tables with the same rectangle, since it has to stay reachable to lead
    // back.
    EXPECT_EQ (visibleChildren (rig), componentsOf (rig, kSettingsView));
    expectPlaced (rig, kSettingsView);
}

TEST_F (EditorLayout, SecondGearClickRestoresTheMainViewAndKeepsAnArmedSlotArmed)
{
    constexpr int kToneSlot = 2;
    rig.showOnDesktop();
    // Set before the views change, so the check at the end shows that the knob still holds its
    // value after being hidden and shown again.
    rig.setParameter ("drive", 64.0f);

    clickGear();
    // The learn button can be clicked only between the two gear clicks, while the settings view is
    // up.
    rig.click (rig.child ("midi-learn-button-tone"));
    clickGear();

    EXPECT_EQ (visibleChildren (rig), componentsOf (rig, kMainView));
    expectPlaced (rig, kMainView);
    EXPECT_FLOAT_EQ ((float) rig.child<juce::Slider> ("knob-drive").getValue(), 64.0f);
    // Leaving the settings view must not cancel the wait, as the armed slot is held by the
    // processor and not by the view.
    EXPECT_EQ (rig.processor.midiLearnSlot.load(), kToneSlot);

    // The button is hidden now but can still be found and read. The tick proves that a refresh
    // keeps its waiting text.
    rig.tick();
    EXPECT_EQ (rig.child<juce::Button> ("midi-learn-button-tone").getButtonText(), "...");
}

TEST_F (EditorLayout, EveryControlCarriesItsTooltip)
{
    const std::pair<const char*, const char*> knobs[]{
        { "INPUT", "Drive level feeding the saturation engine" },
        { "DRIVE", "Main saturation amount" },
        { "TONE", "Tilt tone of harmonics (dark to bright): the more drive, the more it shapes; bright also lifts the highs" },
        { "CLIP", "Clip transients harder for denser heat" },
        { "OUTPUT", "Final output trim" },
        { "MIX", "Dry/Wet blend" },
    };

    for (const auto& [caption, tooltip] : knobs)
    {
        // The lower-case caption completes both ids, so "DRIVE" leads to "knob-drive" and
        // "midi-learn-button-drive".
        const auto id = "knob-" + juce::String (caption).toLowerCase();
        EXPECT_EQ (rig.child<juce::Slider> (id).getTooltip(), tooltip) << caption;
        // The first label with this text is the one under the knob; it repeats the knob's tooltip
        // so that hovering over either gives the same help.
        EXPECT_EQ (rig.labelsReading (caption).front()->getTooltip(), tooltip) << caption;
        EXPECT_EQ (rig.child<juce::Button> ("midi-learn-button-" + juce::String (caption).toLowerCase()).getTooltip(),
            "Click then move a MIDI CC; right-click to clear");
    }

    EXPECT_EQ (rig.child<juce::Button> ("settings-button").getTooltip(), "Open settings and MIDI learn");
    EXPECT_EQ (rig.child<juce::Button> ("bypass-button").getTooltip(), "Global bypass");
    EXPECT_EQ (rig.child<juce::ComboBox> ("preset-box").getTooltip(), "Choose group, then preset");
    EXPECT_EQ (rig.childrenOfType<juce::ToggleButton>().front()->getTooltip(), "Compensate output level as drive increases");
    // Tooltips appear only through a TooltipWindow, and a second one could show the same tip
    // twice.
    EXPECT_EQ (rig.childrenOfType<juce::TooltipWindow>().size(), 1u);
}

TEST_F (EditorLayout, PresetBoxLeavesItsClicksToTheEditorAndStartsAsCustom)
{
    rig.showOnDesktop();
    auto& presetBox = rig.child<juce::ComboBox> ("preset-box");

    EXPECT_EQ (presetBox.getText(), "CUSTOM PRESET");
    // The box holds no items, so its text is set directly and it has no list of its own to open.
    EXPECT_EQ (presetBox.getNumItems(), 0);
    // The box spans 67, 26, 208 x 24, so its centre is 171, 38 in the editor's coordinates. The
    // hit test there must return the editor, which means the box lets the mouse through and the
    // editor receives the click.
    EXPECT_EQ (rig.editor->getComponentAt (presetBox.getBounds().getCentre()), rig.editor.get());
}
} // namespace
