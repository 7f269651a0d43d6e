#include "RenderProgress.h"

#include <unistd.h>

#include <cmath>

namespace kavex::render
{
namespace
{
constexpr int kBarWidth = 30;
constexpr double kRedrawIntervalMs = 100.0;
} // namespace

RenderProgress::RenderProgress (std::FILE* output, bool isEnabled, double rate)
    : stream (output), enabled (isEnabled), sampleRate (rate), startMs (juce::Time::getMillisecondCounterHiRes())
{
}

bool RenderProgress::standardErrorIsTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

juce::String RenderProgress::formatLine (double fraction, double realTimeFactor)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int filled = (int) std::floor (fraction * kBarWidth);
    const auto percent = juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3);
    // JUCE writes every digit when asked for no decimal places.
    const auto speed = realTimeFactor < 10.0 ? juce::String (realTimeFactor, 1) : juce::String (juce::roundToInt (realTimeFactor));
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", kBarWidth - filled) + "] " + percent + "%  " + speed + "x real time";
}

void RenderProgress::update (juce::int64 samplesDone, juce::int64 totalSamples)
{
    done = samplesDone;
    total = totalSamples;

    if (enabled && juce::Time::getMillisecondCounterHiRes() - lastDrawMs >= kRedrawIntervalMs)
        draw();
}

void RenderProgress::finish()
{
    if (! enabled)
        return;

    draw();
    std::fputc ('\n', stream);
    std::fflush (stream);
}

void RenderProgress::draw()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const double elapsedSeconds = juce::jmax (1.0e-3, (now - startMs) / 1000.0);
    const double audioSeconds = (double) done / juce::jmax (1.0, sampleRate);
    const double fraction = total > 0 ? (double) done / (double) total : 1.0;

    std::fprintf (stream, "\r%s", formatLine (fraction, audioSeconds / elapsedSeconds).toRawUTF8());
    std::fflush (stream);
    lastDrawMs = now;
}
} // namespace kavex::render
