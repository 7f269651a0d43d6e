#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

// The zooms the editor offers, the window sizes they give and the corner's snapping to them.
// The editor is laid out at 100 % (890 x 260); every other zoom scales that as a whole.
namespace kavex::zoom
{
inline constexpr std::array<int, 5> kPercents{ 75, 100, 125, 150, 200 };
inline constexpr int kDefaultPercent = 100;
inline constexpr int kBaseWidth = 890;
inline constexpr int kBaseHeight = 260;

bool isOffered (int percent) noexcept;

// The window at that zoom, each side rounded to whole pixels (half a pixel up).
juce::Point<int> sizeFor (int percent) noexcept;

// The offered zoom nearest to the larger of the two scales size has against 890 x 260.
int nearestTo (juce::Point<int> size) noexcept;

// What a window opens at: the session's zoom if it has one, else the user's default, else
// 100 %; a value that is not offered counts as none.
int choose (std::optional<int> sessionPercent, std::optional<int> userDefaultPercent) noexcept;

// The largest offered zoom up to percent whose window, times the host's scale, fits in
// workArea; the smallest offered zoom when none fits; percent itself when the area is empty.
int fitting (int percent, float hostScale, juce::Rectangle<int> workArea) noexcept;

// The work area of the display the component is on (the main display while it is on none),
// empty without a display. Tests may put another area in place.
juce::Rectangle<int> workAreaFor (const juce::Component&);

class ScopedWorkAreaForTesting
{
public:
    explicit ScopedWorkAreaForTesting (juce::Rectangle<int> area);
    ~ScopedWorkAreaForTesting();

private:
    std::optional<juce::Rectangle<int>> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedWorkAreaForTesting)
};

// Keeps a window dragged by its corner (or resized by a host) at one of the offered sizes:
// the aspect ratio holds and the zoom snaps to the nearest one.
class SnappingConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    SnappingConstrainer();

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
        const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
        bool isStretchingBottom, bool isStretchingRight) override;
};
} // namespace kavex::zoom
