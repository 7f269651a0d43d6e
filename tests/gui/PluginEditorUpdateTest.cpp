/*
 * Opens plugin editors against local HTTP servers in place of the update service and checks the
 * badge's pixels, the clicks that open the download page and the requests sent. The check runs in
 * the background, so tests pump the message loop until it has settled before they read anything.
 * Pixel and click positions assume an editor 890 wide. Request counts add up over a server's life,
 * so a test that reopens its editor compares running totals.
 */
#include <gtest/gtest.h>

#include "gui/ImageProbes.h"
#include "presets/UserSettings.h"
#include "support/EditorRig.h"
#include "support/LocalHttpServer.h"
#include "support/GuiHelpers.h"

#include <memory>

using kavex::test::dispatchMessagesUntil;
using kavex::test::EditorRig;
using kavex::test::LocalHttpServer;

namespace
{
constexpr auto kUpdateBody = R"({"updateAvailable": true, "latestVersion": "0.2.0"})";
constexpr auto kNoUpdateBody = R"({"updateAvailable": false, "latestVersion": "0.2.0"})";

// Pumps messages until no check is pending. That also holds when no check was ever started, so a
// true result does not prove that a request was sent; tests that care count requests as well.
bool updateCheckSettled()
{
    return dispatchMessagesUntil ([]
        { return kavex::update::getPendingCheckCount() == 0; });
}

// An editor whose check asked a server answering body, once the answer has arrived.
struct AnsweredEditor
{
    explicit AnsweredEditor (const std::string& body)
        : server (body), rig (juce::StringArray{ server.getBaseUrl() })
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and does not
        // compile in a constructor. A test goes on after a failure here.
        EXPECT_TRUE (updateCheckSettled());
    }

    // Declared before rig, whose initialiser needs the server's address; the reverse order of
    // destruction also closes the editor while its server still exists.
    LocalHttpServer server;
    EditorRig rig;
};

juce::Image badgeArea (EditorRig& rig)
{
    // Pixel (0, 0) of the result is the badge area's top left corner, not the editor's.
    return rig.snapshot().getClippedImage (kavex::update::getBadgeArea (rig.editor->getWidth()));
}

// Returns the greatest channelDistance over all pixels of a, so one differing pixel is enough to
// raise it. Both images should have the same size, as only a's bounds are walked.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = juce::jmax (largest, kavex::test::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));

    return largest;
}

TEST (EditorUpdateBadge, ShowsTheReportedVersionOnlyWhenAnUpdateIsAvailable)
{
    // Each constructor waits for its own answer, so the three checks run one after another.
    AnsweredEditor update (kUpdateBody), noUpdate (kNoUpdateBody), otherVersion (R"({"updateAvailable": true, "latestVersion": "10.20.30"})");
    ASSERT_EQ (update.rig.editor->getWidth(), 890);

    const auto withBadge = badgeArea (update.rig);
    kavex::test::saveRender (update.rig.snapshot(), "editor-update-badge");

    // The badge's orange fill, 0xebcc7a2f over the dark panel, inside its rounded corners
    // and clear of the text.
    const auto fill = withBadge.getPixelAt (6, 3);
    // At alpha 235 / 255 the fill gives red about 188, green 112 and blue 43, plus a little of the
    // dark panel. That clears the 176 for red and the gaps of 48 between channels.
    EXPECT_GT (fill.getRed(), 0xb0);
    EXPECT_GT (fill.getRed(), fill.getGreen() + 0x30);
    EXPECT_GT (fill.getGreen(), fill.getBlue() + 0x30);

    EXPECT_GT (largestDifference (withBadge, badgeArea (noUpdate.rig)), 0x80) << "no badge without an update";
    // Both editors have a badge with the same fill here, so a difference this large has to come
    // from the lettering.
    EXPECT_GT (largestDifference (withBadge, badgeArea (otherVersion.rig)), 0x80) << "the version is not in the text";
}

TEST (EditorUpdateBadge, IsNotDrawnInTheSettingsView)
{
    AnsweredEditor update (kUpdateBody), noUpdate (kNoUpdateBody);

    // Both editors take the same steps, which leaves the badge as the only expected difference;
    // the comparison can then demand exactly 0.
    for (auto* rig : { &update.rig, &noUpdate.rig })
    {
        rig->showOnDesktop();
        rig->click (rig->child ("settings-button"));
    }

    EXPECT_EQ (largestDifference (badgeArea (update.rig), badgeArea (noUpdate.rig)), 0);
}

// One click and its expected effect. With both flags false the click must reach the editor and do
// nothing.
struct BadgeClick
{
    const char* name;
    int fromRight, y; // x = width - fromRight
    bool opensPage;
    bool togglesBypass;
};

// GoogleTest prints the parameter with this operator when a case fails; it has to be in the
// struct's namespace to be found.
std::ostream& operator<< (std::ostream& out, const BadgeClick& click)
{
    return out << click.name;
}

class EditorUpdateBadgeClick : public ::testing::TestWithParam<BadgeClick>
{
};

TEST_P (EditorUpdateBadgeClick, OpensTheDownloadPageOnlyInsideTheBadgeAndUncovered)
{
    const auto& click = GetParam();
    AnsweredEditor editor (kUpdateBody);
    auto& rig = editor.rig;
    rig.showOnDesktop();

    // The click also reaches the editor itself whenever no child takes it.
    struct Watcher : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override { reachedEditor = e.eventComponent == editor; }
        juce::Component* editor = nullptr;
        bool reachedEditor = false;
    } watcher;
    watcher.editor = &rig.content();
    // With false, clicks on child components are not reported, so a click that the bypass button
    // takes leaves reachedEditor false.
    rig.content().addMouseListener (&watcher, false);

    rig.clickAt ({ rig.content().getWidth() - click.fromRight, click.y });
    // The component keeps only a pointer to the listener, which goes out of scope before the
    // editor does.
    rig.content().removeMouseListener (&watcher);

    // Fatal on a mismatch, since openedPages[0] is read below.
    ASSERT_EQ (rig.openedPages.size(), click.opensPage ? 1u : 0u);
    EXPECT_EQ (rig.parameter ("bypass") > 0.5f, click.togglesBypass);
    // True for badge clicks as well: no child component takes them, the editor handles them
    // itself.
    EXPECT_EQ (watcher.reachedEditor, ! click.togglesBypass) << "the click did not fall through to the editor";

    if (click.opensPage)
    {
        EXPECT_TRUE (rig.openedPages[0].toString (false).startsWith ("https://")) << rig.openedPages[0].toString (false);
        EXPECT_EQ (rig.openedPages[0].getSubPath(), "downloads/kavex-torva");
    }
}

// At width 890 the corner cases click (700, 12) and (849, 31). The misses lie one pixel beyond an
// edge, at x 850, x 699, y 32 and y 11, so the area is pinned to x 700 ... 849 and y 12 ... 31.
INSTANTIATE_TEST_SUITE_P (Points, EditorUpdateBadgeClick,
    ::testing::Values (
        BadgeClick{ "TopLeftCorner", 190, 12, true, false },
        BadgeClick{ "BottomRightCorner", 41, 31, true, false },
        BadgeClick{ "RightEdgeIsOutside", 40, 12, false, false },
        BadgeClick{ "BottomEdgeIsOutside", 190, 32, false, false },
        BadgeClick{ "LeftOfTheBadge", 191, 20, false, false },
        BadgeClick{ "AboveTheBadge", 100, 11, false, false },
        // The bypass button (732, 26, 92, 24) covers the middle of the badge's lowest rows.
        BadgeClick{ "WhereTheBypassButtonCoversIt", 890 - 760, 28, false, true }),
    [] (const ::testing::TestParamInfo<BadgeClick>& info)
    { return std::string (info.param.name); });

TEST (EditorUpdateBadge, TakesNoClickWithoutAnUpdateOrInTheSettingsView)
{
    AnsweredEditor noUpdate (kNoUpdateBody), update (kUpdateBody);

    noUpdate.rig.showOnDesktop();
    // The point of the TopLeftCorner case, which opens the page when there is an update.
    noUpdate.rig.clickAt ({ 890 - 190, 12 });
    EXPECT_TRUE (noUpdate.rig.openedPages.empty());

    update.rig.showOnDesktop();
    update.rig.click (update.rig.child ("settings-button"));
    update.rig.clickAt ({ 890 - 190, 12 });
    update.rig.clickAt ({ 890 - 100, 20 });
    EXPECT_TRUE (update.rig.openedPages.empty());
}

TEST (EditorUpdateCheck, AsksTheServiceOnceAndTheFirstAnswerEndsTheSearch)
{
    // Both servers could answer, so a count of 0 at the second shows that the search stopped after
    // the first.
    LocalHttpServer first (kUpdateBody), second (kUpdateBody);
    EditorRig rig (juce::StringArray{ first.getBaseUrl(), second.getBaseUrl() });

    ASSERT_TRUE (updateCheckSettled());
    EXPECT_EQ (first.getRequestCount(), 1);
    EXPECT_EQ (second.getRequestCount(), 0);
}

TEST (EditorUpdateCheck, ClosingTheEditorBeforeTheAnswerChangesNothing)
{
    LocalHttpServer server (kUpdateBody);
    // Held before the editor opens, so that the request arrives and is counted but gets no answer
    // yet.
    server.hold();
    EditorRig rig (juce::StringArray{ server.getBaseUrl() });
    ASSERT_TRUE (dispatchMessagesUntil ([&server]
        { return server.getRequestCount() == 1; }));

    const auto drive = rig.parameter ("drive");
    rig.editor.reset();
    // The answer arrives only now, with its editor already gone.
    server.release();

    ASSERT_TRUE (updateCheckSettled());
    EXPECT_EQ (rig.processor.getActiveEditor(), nullptr);
    EXPECT_EQ (rig.parameter ("drive"), drive);
    EXPECT_TRUE (rig.openedPages.empty());

    // A new editor runs a check of its own.
    rig.editor = kavex::test::openEditor (rig.processor);
    ASSERT_TRUE (updateCheckSettled());
    EXPECT_EQ (server.getRequestCount(), 2);
}

TEST (EditorUpdateCheck, QuittingWithTheEditorOpenDuringACheckDoesNotWaitForTheService)
{
    LocalHttpServer server (kUpdateBody);
    server.hold();
    // On the heap, so that the test can destroy the rig, and the framework with it, at a moment it
    // can time.
    auto rig = std::make_unique<EditorRig> (juce::StringArray{ server.getBaseUrl() });
    ASSERT_TRUE (dispatchMessagesUntil ([&server]
        { return server.getRequestCount() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.reset();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "the framework did not shut down";
    // The server is never released, so a fast exit cannot be due to an answer.
    EXPECT_LT (elapsedMs, kavex::update::kConnectionTimeoutMs / 2);
}

//==============================================================================
// The user's update switch, in the settings file beside the user presets.
class EditorUpdateSwitch : public ::testing::Test
{
protected:
    // A new editor for the rig's processor, whose check asks server.
    void reopenEditor()
    {
        rig.editor.reset();
        // Has to be in place before the editor opens, because opening it starts the check.
        const kavex::update::ScopedServiceForTesting service (juce::StringArray{ server.getBaseUrl() }, {});
        rig.editor = kavex::test::openEditor (rig.processor);
        // Long enough for a request to arrive, if one was sent.
        kavex::test::dispatchMessagesFor (300);
        ASSERT_TRUE (updateCheckSettled());
    }

    LocalHttpServer server{ kUpdateBody };
    EditorRig rig; // asks no server at first
};

TEST_F (EditorUpdateSwitch, OffMeansNoRequestAndNoBadge)
{
    // Written through a temporary object, so the editor can learn of it only from what was stored.
    ASSERT_TRUE (UserSettings().setUpdateCheckEnabled (false));
    reopenEditor();

    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_FALSE (rig.child<juce::ToggleButton> ("update-check-toggle").getToggleState());

    // The same editor with the switch on asks once and shows the badge.
    ASSERT_TRUE (UserSettings().setUpdateCheckEnabled (true));
    reopenEditor();
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (rig.child<juce::ToggleButton> ("update-check-toggle").getToggleState());
}

TEST_F (EditorUpdateSwitch, IsOnWithoutASettingsFileAndTheToggleKeepsItPerUser)
{
    EXPECT_FALSE (UserSettings::getDefaultFile().exists());
    reopenEditor();
    EXPECT_EQ (server.getRequestCount(), 1) << "on by default";

    rig.showOnDesktop();
    rig.click (rig.child ("settings-button"));
    // This reference dies with the editor in the next reopenEditor(), which is why the toggle is
    // looked up again further down.
    auto& toggle = rig.child<juce::ToggleButton> ("update-check-toggle");
    ASSERT_TRUE (toggle.isShowing());
    rig.click (toggle);
    EXPECT_FALSE (UserSettings().isUpdateCheckEnabled());

    reopenEditor();
    EXPECT_EQ (server.getRequestCount(), 1) << "no request once it is off";

    // Turned on again, the open editor asks at once.
    rig.showOnDesktop();
    rig.click (rig.child ("settings-button"));
    {
        // The service set in reopenEditor() ended with that call, so the check started by this
        // click needs its own.
        const kavex::update::ScopedServiceForTesting service (juce::StringArray{ server.getBaseUrl() }, {});
        rig.click (rig.child ("update-check-toggle"));
    }
    ASSERT_TRUE (updateCheckSettled());
    EXPECT_TRUE (UserSettings().isUpdateCheckEnabled());
    // One request from the first opening, none while the switch was off, one from the click.
    EXPECT_EQ (server.getRequestCount(), 2);
}
} // namespace
