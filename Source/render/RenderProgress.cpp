#include "RenderProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace kavex::render
{
namespace
{
constexpr int kMaxBarWidth = 30;
constexpr int kMinBarWidth = 10;
constexpr int kDefaultColumns = 80;
constexpr double kRedrawIntervalMs = 100.0;
// A speed taken over less than this is mostly the start-up's.
constexpr double kMinMeasuredMs = 300.0;

juce::String durationText (double seconds)
{
    const auto whole = (juce::int64) std::ceil (juce::jmax (0.0, seconds));
    const auto hours = whole / 3600, minutes = (whole / 60) % 60, rest = whole % 60;
    const auto twoDigits = [] (juce::int64 value)
    { return juce::String (value).paddedLeft ('0', 2); };
    return hours > 0 ? juce::String (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (rest) : juce::String (minutes) + ":" + twoDigits (rest);
}
} // namespace

RenderProgress::RenderProgress (std::FILE* output, bool isEnabled, double rate)
    : stream (output), enabled (isEnabled), sampleRate (rate)
{
}

bool RenderProgress::standardErrorIsTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

juce::String RenderProgress::formatLine (double fraction, std::optional<double> realTimeFactor, std::optional<double> secondsLeft, int columns)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    // The last column is left free: a terminal that wraps on it would break the line.
    const int width = juce::jmax (1, columns - 1);
    const auto percent = juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3) + "%";

    juce::String speed;
    if (realTimeFactor)
        // JUCE writes every digit when asked for no decimal places.
        speed = *realTimeFactor < 10.0 ? juce::String (*realTimeFactor, 1) : juce::String (juce::roundToInt (*realTimeFactor));
    const auto left = secondsLeft ? durationText (*secondsLeft) + " left" : juce::String();

    // From the fullest text to the barest, the first that fits beside a bar of useful
    // width, or at all.
    juce::StringArray texts;
    const auto join = [] (juce::StringArray parts)
    {
        parts.removeEmptyStrings();
        return parts.joinIntoString ("  ");
    };
    texts.add (join ({ percent, speed.isEmpty() ? "" : speed + "x real time", left }));
    texts.add (join ({ percent, speed.isEmpty() ? "" : speed + "x", left }));
    texts.add (join ({ percent, left }));
    texts.add (percent);

    for (const auto& text : texts)
    {
        const int bar = juce::jmin (kMaxBarWidth, width - 3 - text.length());
        if (bar >= kMinBarWidth)
        {
            const int filled = (int) std::floor (fraction * bar);
            return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", bar - filled) + "] " + text;
        }
    }
    for (const auto& text : texts)
        if (text.length() <= width)
            return text;
    return percent.trimStart().substring (0, width);
}

void RenderProgress::update (juce::int64 framesDone, juce::int64 totalFrames)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The clock starts with the first block, after the processor was set up.
    if (doneAtStart < 0)
    {
        doneAtStart = framesDone;
        startMs = now;
    }
    done = framesDone;
    total = totalFrames;

    if (enabled && (lastDrawMs <= 0.0 || now - lastDrawMs >= kRedrawIntervalMs))
        draw (false);
}

void RenderProgress::finish()
{
    if (! enabled)
        return;

    draw (true);
    std::fputc ('\n', stream);
    std::fflush (stream);
}

int RenderProgress::terminalColumns() const
{
    // Asked at every redraw, so that a window made narrower is followed.
    winsize size{};
    if (::ioctl (::fileno (stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv ("COLUMNS"); columns != nullptr && std::atoi (columns) > 0)
        return std::atoi (columns);
    return kDefaultColumns;
}

void RenderProgress::draw (bool finished)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const double fraction = total > 0 ? (double) done / (double) total : 1.0;

    std::optional<double> speed, secondsLeft;
    const double elapsedMs = now - startMs;
    // At the end the whole render's speed is shown, however short it was.
    if (doneAtStart >= 0 && done > doneAtStart && elapsedMs > 0.0 && (finished || elapsedMs >= kMinMeasuredMs))
    {
        speed = (double) (done - doneAtStart) / juce::jmax (1.0, sampleRate) / (elapsedMs / 1000.0);
        if (! finished && total > done)
            secondsLeft = (double) (total - done) / juce::jmax (1.0, sampleRate) / *speed;
    }

    // The line is cleared to its end after the text, so a shorter one leaves nothing of
    // a longer one before it.
    std::fprintf (stream, "\r%s\033[K", formatLine (fraction, speed, secondsLeft, terminalColumns()).toRawUTF8());
    std::fflush (stream);
    lastDrawMs = now;
}
} // namespace kavex::render
