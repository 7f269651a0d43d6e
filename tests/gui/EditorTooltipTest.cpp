#include <gtest/gtest.h>

#include "support/EditorRig.h"
#include "support/GuiHelpers.h"
#include "support/LocalHttpServer.h"

using kavex::test::dispatchMessagesUntil;
using kavex::test::EditorRig;

namespace
{
// The mouse moved over the middle of target, and its tip shown there, as the tooltip window
// shows it once the mouse rests (its own timer waits for the window to have the focus,
// which parallel tests on one display take from each other).
juce::TooltipWindow* tipAfterHovering (EditorRig& rig, juce::Component& target)
{
    auto* peer = rig.editor->getPeer();
    const auto atOnScreen = target.localPointToGlobal (target.getLocalBounds().getCentre());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (atOnScreen.toFloat()), {},
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis() + 100000);

    auto* tips = rig.childrenOfType<juce::TooltipWindow>().front();
    const auto tip = dynamic_cast<juce::TooltipClient&> (target).getTooltip();
    tips->displayTip (atOnScreen, tip);
    return tips->isVisible() ? tips : nullptr;
}

// Every control the user sees in the content, and what the tip covers of them.
std::vector<juce::String> coveredBy (EditorRig& rig, juce::Rectangle<int> tip)
{
    std::vector<juce::String> covered;

    for (auto* c : kavex::test::descendants (rig.content()))
    {
        const auto isControl = dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr
                               || dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::Label*> (c) != nullptr
                               || c->getNumChildComponents() == 0;

        if (isControl && c->isShowing() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr && rig.boundsInContent (*c).intersects (tip))
            covered.push_back (c->getComponentID().isNotEmpty() ? c->getComponentID() : juce::String (typeid (*c).name()));
    }

    return covered;
}

struct GearView
{
    const char* name;
    bool settingsOpen;
    bool updateAvailable;
};

class GearTooltip : public ::testing::TestWithParam<GearView>
{
};

TEST_P (GearTooltip, CoversNoControlAndNotTheUpdateBadge)
{
    const auto& view = GetParam();
    kavex::test::LocalHttpServer server (view.updateAvailable ? R"({"updateAvailable": true, "latestVersion": "0.2.0"})" : R"({"updateAvailable": false})");
    EditorRig rig (juce::StringArray{ server.getBaseUrl() });
    ASSERT_TRUE (dispatchMessagesUntil ([]
        { return kavex::update::getPendingCheckCount() == 0; }));
    rig.showOnDesktop();

    auto& gear = rig.child ("settings-button");
    if (view.settingsOpen)
        rig.click (gear);

    auto* tips = tipAfterHovering (rig, gear);
    ASSERT_NE (tips, nullptr) << "no tip appeared";
    EXPECT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &gear);

    const auto tip = rig.boundsInContent (*tips);
    EXPECT_TRUE (rig.content().getLocalBounds().contains (tip)) << tip.toString();
    EXPECT_EQ (coveredBy (rig, tip), std::vector<juce::String>()) << tip.toString();

    if (view.updateAvailable && ! view.settingsOpen)
        EXPECT_FALSE (tip.intersects (kavex::update::getBadgeArea (890))) << tip.toString();

    // Close to the gear: within the top right corner of the window.
    EXPECT_GT (tip.getRight(), 890 - 300) << tip.toString();
    EXPECT_LT (tip.getY(), 80) << tip.toString();
}

INSTANTIATE_TEST_SUITE_P (Views, GearTooltip,
    ::testing::Values (GearView{ "MainView", false, false },
        GearView{ "MainViewWithTheUpdateBadge", false, true },
        GearView{ "SettingsView", true, false }),
    [] (const ::testing::TestParamInfo<GearView>& info)
    { return std::string (info.param.name); });

TEST (EditorTooltip, AKnobsTipStaysAtTheMouse)
{
    EditorRig rig;
    rig.showOnDesktop();
    auto& knob = rig.child ("knob-drive");

    auto* tips = tipAfterHovering (rig, knob);
    ASSERT_NE (tips, nullptr) << "no tip appeared";

    // Just below and right of the mouse, where the look and feel puts it.
    const auto mouse = rig.boundsInContent (knob).getCentre();
    EXPECT_EQ (rig.boundsInContent (*tips).getPosition(), mouse.translated (4, 3));
}
} // namespace
