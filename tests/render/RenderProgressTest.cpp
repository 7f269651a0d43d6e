#include <gtest/gtest.h>

#include "render/RenderProgress.h"

namespace
{
using kavex::render::RenderProgress;

struct LineCase
{
    int columns;
    const char* expected;
};

TEST (RenderProgress, LineKeepsWhatFitsTheWidthAndLeavesTheLastColumnFree)
{
    // 42 % done at 310x real time with 75 s of audio to go: 0.24 s left, rounded up.
    // The speed's words go first as the width shrinks, then the speed, the time left and
    // the bar; the last column stays free.
    const LineCase cases[]{
        { 120, "[############------------------]  42%  310x real time  0:01 left" },
        { 65, "[############------------------]  42%  310x real time  0:01 left" },
        { 64, "[############-----------------]  42%  310x real time  0:01 left" },
        { 46, "[####-------]  42%  310x real time  0:01 left" },
        { 45, "[####------]  42%  310x real time  0:01 left" },
        { 44, "[#######------------]  42%  310x  0:01 left" },
        { 40, "[######---------]  42%  310x  0:01 left" },
        { 35, "[####------]  42%  310x  0:01 left" },
        { 34, "[######---------]  42%  0:01 left" },
        { 29, "[####------]  42%  0:01 left" },
        { 24, "[######----------]  42%" },
        { 18, "[####------]  42%" },
        { 17, " 42%  0:01 left" },
        { 12, " 42%" },
        { 3, "42" },
        { 1, "4" },
    };

    for (const auto& c : cases)
    {
        const auto line = RenderProgress::formatLine (0.42, 310.0, 75.0 / 310.0, c.columns);
        EXPECT_EQ (line, c.expected) << c.columns << " columns";
        EXPECT_LT (line.length(), juce::jmax (2, c.columns)) << c.columns << " columns";
    }
}

TEST (RenderProgress, LineShowsNoSpeedOrTimeUntilTheyAreKnownAndHoursWhenLong)
{
    EXPECT_EQ (RenderProgress::formatLine (0.0, std::nullopt, std::nullopt, 80), "[------------------------------]   0%");
    EXPECT_EQ (RenderProgress::formatLine (1.0, 2.5, std::nullopt, 80), "[##############################] 100%  2.5x real time");
    EXPECT_EQ (RenderProgress::formatLine (0.5, 0.5, 3725.0, 80), "[###############---------------]  50%  0.5x real time  1:02:05 left");
}
} // namespace
