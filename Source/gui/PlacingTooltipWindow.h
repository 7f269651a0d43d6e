#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavex
{
// A place for a tip of that size beside the owner's rectangle, inside area, overlapping no
// obstacle (the owner is one too): the closest to the owner, then the closest to its
// centre line; nothing when there is no such place.
std::optional<juce::Rectangle<int>> placeClearOf (juce::Point<int> size, juce::Rectangle<int> owner,
    juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& obstacles);

// The editor's tooltip window, a child of the editor's content. A control that carries the
// property kCoversNothing gets its tip where it covers no other control (nor the areas that
// paintedObstacles names, in the parent's coordinates), wherever the mouse is on it; other
// tips go where the look and feel puts them. A tip is always for what lies under the mouse.
class PlacingTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr const char* kCoversNothing = "tooltipCoversNothing";

    PlacingTooltipWindow (juce::Component* parent, int delayMs);

    std::function<std::vector<juce::Rectangle<int>>()> paintedObstacles;

private:
    void moved() override;
    void resized() override;
    void placeClearOfControls();

    bool placing = false;
};
} // namespace kavex
