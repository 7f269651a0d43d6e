/*
 * Turns zoom percentages into window sizes and dragged window sizes back into percentages. choose
 * settles on a stored percentage or the default, fitting steps it down until the scaled window
 * fits an area such as workAreaFor returns, and sizeFor gives the pixels. SnappingConstrainer runs
 * the other way, from dragged bounds through nearestTo to an exact size. kPercents must stay in
 * ascending order, since its front and back serve as the smallest and largest zoom.
 */
#include "EditorZoom.h"

#include <algorithm>
#include <cmath>

namespace kavex::zoom
{
namespace
{
std::optional<juce::Rectangle<int>>& workAreaForTesting()
{
    static std::optional<juce::Rectangle<int>> area;
    return area;
}
} // namespace

bool isOffered (int percent) noexcept
{
    return std::find (kPercents.begin(), kPercents.end(), percent) != kPercents.end();
}

juce::Point<int> sizeFor (int percent) noexcept
{
    // Adding half the divisor rounds to the nearest pixel: at 75 % the width is (66750 + 50) / 100
    // = 668.
    return { (kBaseWidth * percent + 50) / 100, (kBaseHeight * percent + 50) / 100 };
}

int nearestTo (juce::Point<int> size) noexcept
{
    // The side pulled further decides, so that a drag of either side alone still resizes.
    const auto wanted = 100.0 * juce::jmax ((double) size.x / kBaseWidth, (double) size.y / kBaseHeight);

    // On a tie the earlier, smaller zoom wins: a height of 455 wants 175 %, and 150 is taken
    // before 200.
    return *std::min_element (kPercents.begin(), kPercents.end(), [wanted] (int a, int b)
        { return std::abs (a - wanted) < std::abs (b - wanted); });
}

int choose (std::optional<int> sessionPercent, std::optional<int> userDefaultPercent) noexcept
{
    if (sessionPercent.has_value() && isOffered (*sessionPercent))
        return *sessionPercent;

    if (userDefaultPercent.has_value() && isOffered (*userDefaultPercent))
        return *userDefaultPercent;

    return kDefaultPercent;
}

int fitting (int percent, float hostScale, juce::Rectangle<int> workArea) noexcept
{
    if (workArea.isEmpty())
        return percent;

    // A host scale that is zero, negative, infinite or not a number counts as 1.
    const auto scale = std::isfinite (hostScale) && hostScale > 0.0f ? (double) hostScale : 1.0;

    // Going from the largest down, the first match is the answer: from 150 % at scale 1 in 1280 x
    // 720, 1335 pixels are too wide and 1113 fit, so 125 is returned.
    for (auto it = kPercents.rbegin(); it != kPercents.rend(); ++it)
    {
        const auto size = sizeFor (*it);

        if (*it <= percent && (double) size.x * scale <= workArea.getWidth() && (double) size.y * scale <= workArea.getHeight())
            return *it;
    }

    return kPercents.front();
}

juce::Rectangle<int> workAreaFor (const juce::Component& component)
{
    if (const auto& area = workAreaForTesting())
        return *area;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = component.isShowing() ? displays.getDisplayForRect (component.getScreenBounds())
                                                : displays.getPrimaryDisplay();

    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

ScopedWorkAreaForTesting::ScopedWorkAreaForTesting (juce::Rectangle<int> area)
    : previous (workAreaForTesting())
{
    workAreaForTesting() = area;
}

ScopedWorkAreaForTesting::~ScopedWorkAreaForTesting()
{
    // Putting back the earlier value lets scopes nest, as long as they end in reverse order.
    workAreaForTesting() = previous;
}

SnappingConstrainer::SnappingConstrainer()
{
    const auto smallest = sizeFor (kPercents.front());
    const auto largest = sizeFor (kPercents.back());
    setSizeLimits (smallest.x, smallest.y, largest.x, largest.y);
}

void SnappingConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
    const juce::Rectangle<int>&, bool isStretchingTop, bool isStretchingLeft, bool, bool)
{
    const auto size = sizeFor (nearestTo ({ bounds.getWidth(), bounds.getHeight() }));

    // The edges that are not being dragged stay where they were.
    const auto x = isStretchingLeft ? previousBounds.getRight() - size.x : bounds.getX();
    const auto y = isStretchingTop ? previousBounds.getBottom() - size.y : bounds.getY();
    bounds = { x, y, size.x, size.y };
}
} // namespace kavex::zoom
