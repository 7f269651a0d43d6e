#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <optional>

// The renderer's progress bar on standard error: percentage, speed and time left, redrawn
// in place a few times a second on one line of the terminal's width. Silent unless
// standard error is a terminal and it is enabled.
namespace kavex::render
{
class RenderProgress
{
public:
    RenderProgress (std::FILE* stream, bool enabled, double sampleRate);

    // True when standard error is a terminal.
    static bool standardErrorIsTerminal();

    void update (juce::int64 framesDone, juce::int64 totalFrames);

    // Draws the last state once more and ends the line, so that what follows starts on a
    // line of its own.
    void finish();

    // One line of the bar, shorter than columns, without the carriage return:
    // "[####----]  42%  310x real time  0:12 left". The speed and the time left are left
    // out while they are not known yet, then the bar, then words, as the width shrinks.
    static juce::String formatLine (double fraction, std::optional<double> realTimeFactor, std::optional<double> secondsLeft, int columns);

private:
    void draw (bool finished);
    int terminalColumns() const;

    std::FILE* stream;
    const bool enabled;
    const double sampleRate;
    double startMs = 0.0, lastDrawMs = 0.0;
    juce::int64 doneAtStart = -1, done = 0, total = 0;
};
} // namespace kavex::render
