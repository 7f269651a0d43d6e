#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// The renderer's progress bar on standard error: percentage and speed, redrawn in place a
// few times a second. Silent unless standard error is a terminal and it is enabled.
namespace kavex::render
{
class RenderProgress
{
public:
    RenderProgress (std::FILE* stream, bool enabled, double sampleRate);

    // True when standard error is a terminal.
    static bool standardErrorIsTerminal();

    void update (juce::int64 samplesDone, juce::int64 totalSamples);

    // Draws the last state once more and ends the line, so that what follows starts on a
    // line of its own.
    void finish();

    // One line of the bar, without the carriage return: "[####----]  42%  310x real time".
    static juce::String formatLine (double fraction, double realTimeFactor);

private:
    void draw();

    std::FILE* stream;
    const bool enabled;
    const double sampleRate;
    const double startMs;
    double lastDrawMs = 0.0;
    juce::int64 done = 0, total = 0;
};
} // namespace kavex::render
