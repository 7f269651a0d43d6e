/*
 * Moves a tooltip to where it hides no other control, if the control under the mouse asks for that
 * by a property. A move or resize of the tip starts placeClearOfControls(), which finds that
 * control, gathers the rectangles to keep clear and lets placeClearOf() try the positions around
 * it. All rectangles are in the parent's coordinates.
 */
#include "PlacingTooltipWindow.h"

#include <cmath>
#include <limits>

namespace kavex
{
namespace
{
constexpr int kGap = 4;

// Gaps between two rectangles along x and along y, 0 where they overlap.
int separation (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    // At most one of the two differences is positive, and both are negative on overlap: a ending
    // at 100 and b starting at 104 give 4.
    const auto dx = juce::jmax (0, juce::jmax (a.getX() - b.getRight(), b.getX() - a.getRight()));
    const auto dy = juce::jmax (0, juce::jmax (a.getY() - b.getBottom(), b.getY() - a.getBottom()));
    return dx + dy;
}

// What a user sees as a control: the shown components below parent, looking into plain
// containers but not into the framework's own controls.
void collectControls (juce::Component& parent, const juce::Component& except, std::vector<juce::Rectangle<int>>& found, juce::Component& root)
{
    for (auto* c : parent.getChildren())
    {
        // A hidden container is skipped with all it holds, and the tip is no obstacle to itself.
        if (! c->isVisible() || c == &except)
            continue;

        const auto isControl = dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::Label*> (c) != nullptr;

        // A childless component counts too, whatever its type, so custom drawn ones are kept
        // clear.
        if (isControl || c->getNumChildComponents() == 0)
            found.push_back (root.getLocalArea (c, c->getLocalBounds()));
        else
            collectControls (*c, except, found, root);
    }
}
} // namespace

std::optional<juce::Rectangle<int>> placeClearOf (juce::Point<int> size, juce::Rectangle<int> owner,
    juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& obstacles)
{
    std::optional<juce::Rectangle<int>> best;
    auto bestDistance = std::numeric_limits<int>::max();
    auto bestOffCentre = std::numeric_limits<int>::max();

    const auto consider = [&] (int x, int y)
    {
        const juce::Rectangle<int> candidate (x, y, size.x, size.y);

        // Rectangles that only touch do not intersect, so a tip may sit flush against an obstacle.
        if (! area.contains (candidate) || candidate.intersects (owner))
            return;

        for (const auto& obstacle : obstacles)
            if (candidate.intersects (obstacle))
                return;

        const auto distance = separation (candidate, owner);
        const auto offCentre = std::abs (candidate.getCentreY() - owner.getCentreY()) + std::abs (candidate.getCentreX() - owner.getCentreX());

        // Strictly smaller, so among equals the first position tried stays.
        if (distance < bestDistance || (distance == bestDistance && offCentre < bestOffCentre))
        {
            best = candidate;
            bestDistance = distance;
            bestOffCentre = offCentre;
        }
    };

    // Beside the owner, at every height; above and below it, at every position along.
    const int columns[]{ owner.getX() - kGap - size.x, owner.getRight() + kGap, owner.getRight() - size.x, owner.getX(), owner.getCentreX() - size.x / 2 };
    const int rows[]{ owner.getBottom() + kGap, owner.getY() - kGap - size.y, owner.getCentreY() - size.y / 2 };

    // An area 240 high and a tip 20 high give y from 0 to 220; a tip larger than the area gives no
    // turn at all.
    for (const auto x : columns)
        for (auto y = area.getY(); y <= area.getBottom() - size.y; ++y)
            consider (x, y);

    for (const auto y : rows)
        for (auto x = area.getX(); x <= area.getRight() - size.x; ++x)
            consider (x, y);

    return best;
}

PlacingTooltipWindow::PlacingTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs)
{
}

void PlacingTooltipWindow::moved()
{
    placeClearOfControls();
}

void PlacingTooltipWindow::resized()
{
    placeClearOfControls();
}

void PlacingTooltipWindow::placeClearOfControls()
{
    auto* parent = getParentComponent();

    if (placing || parent == nullptr)
        return;

    // The control under the mouse, or the one it is a part of, if it asks.
    auto* owner = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

    // A missing property reads as false, so the walk goes up until a component asks or the parent
    // is reached.
    while (owner != nullptr && owner != parent && ! (bool) owner->getProperties()[kCoversNothing])
        owner = owner->getParentComponent();

    if (owner == nullptr || owner == parent || ! parent->isParentOf (owner))
        return;

    // setTopLeftPosition() below calls moved() again; the flag ends that second call at once and
    // is restored on every way out.
    const juce::ScopedValueSetter<bool> setter (placing, true);

    std::vector<juce::Rectangle<int>> obstacles;
    collectControls (*parent, *this, obstacles, *parent);

    if (paintedObstacles != nullptr)
        for (const auto& area : paintedObstacles())
            obstacles.push_back (area);

    const auto ownerArea = parent->getLocalArea (owner, owner->getLocalBounds());
    // placeClearOf() tests the owner separately. Removal is by value, so any obstacle with exactly
    // the same bounds goes too.
    obstacles.erase (std::remove (obstacles.begin(), obstacles.end(), ownerArea), obstacles.end());

    // Without a free place the tip stays where it already is.
    if (const auto place = placeClearOf ({ getWidth(), getHeight() }, ownerArea, parent->getLocalBounds(), obstacles))
        setTopLeftPosition (place->getPosition());
}
} // namespace kavex
