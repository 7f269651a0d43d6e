#include "RenderCommandLine.h"

#include <optional>

namespace kavex::render
{
namespace
{
std::optional<OutputSampleFormat> sampleFormatFor (const juce::String& text)
{
    if (text == "16")
        return OutputSampleFormat::int16;
    if (text == "24")
        return OutputSampleFormat::int24;
    if (text == "32f")
        return OutputSampleFormat::float32;
    return std::nullopt;
}

std::optional<int> blockSizeFor (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6)
        return std::nullopt;

    const int size = text.getIntValue();
    if (size < 1 || size > RenderOptions::kMaxBlockSize)
        return std::nullopt;
    return size;
}
} // namespace

ParsedCommandLine parseRenderCommandLine (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::StringArray files;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            files.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const bool valueAttached = argument.containsChar ('=');

        if (name == "-h" || name == "--help")
        {
            options.showHelp = true;
            continue;
        }

        if (name == "-q" || name == "--quiet")
        {
            options.quiet = true;
            continue;
        }

        if (! (name == "--preset" || name == "--state" || name == "--set" || name == "--bits" || name == "--block"))
            return juce::String ("unknown option " + name + " (see --help)");

        juce::String value;
        if (valueAttached)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return juce::String (name + " needs a value (see --help)");

        if (name == "--preset")
        {
            options.settings.push_back ({ SettingStep::Kind::preset, value });
        }
        else if (name == "--state")
        {
            options.settings.push_back ({ SettingStep::Kind::state, value });
        }
        else if (name == "--set")
        {
            if (! value.containsChar ('=') || value.startsWithChar ('='))
                return juce::String ("--set " + value + ": expected id=value, for example --set drive=60");
            options.settings.push_back ({ SettingStep::Kind::set, value });
        }
        else if (name == "--bits")
        {
            const auto format = sampleFormatFor (value);
            if (! format)
                return juce::String ("--bits " + value + ": expected 16, 24 or 32f");
            options.format = *format;
        }
        else
        {
            const auto size = blockSizeFor (value);
            if (! size)
                return juce::String ("--block " + value + ": expected a whole number from 1 to " + juce::String (RenderOptions::kMaxBlockSize));
            options.blockSize = *size;
        }
    }

    if (options.showHelp)
        return options;

    if (files.size() != 2)
        return juce::String (files.size() < 2 ? "expected IN and OUT (see --help)" : "expected only IN and OUT, got " + juce::String (files.size()) + " files (see --help)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.input = cwd.getChildFile (files[0]);
    options.output = cwd.getChildFile (files[1]);
    return options;
}

juce::String renderHelpText (const std::vector<std::pair<juce::String, juce::String>>& parameters)
{
    juce::String parameterLines;
    for (const auto& [id, values] : parameters)
        parameterLines << "                      " << id.paddedRight (' ', 10) << values << "\n";

    return "Usage: kavex-torva-render [options] IN OUT\n"
           "\n"
           "Renders the audio file IN through Kavex Torva into OUT, a WAV file with IN's sample\n"
           "rate, channel count and length, lined up with IN sample for sample (the plug-in's\n"
           "latency is removed and its tail rendered out). IN is a mono or stereo WAV or AIFF\n"
           "file, 16, 24 or 32-bit or floating point, at 22.05 to 192 kHz. OUT is written to a\n"
           "temporary file beside it and takes its name only once complete.\n"
           "\n"
           "Settings apply in the order given; a later one overrides what an earlier one set:\n"
           "  --preset NAME     a factory preset by its name in the preset menu, or one of your\n"
           "                    presets by \"Group - Name\" (a factory name wins)\n"
           "  --state FILE      a state saved by the plug-in (the Standalone's \"Save current\n"
           "                    state...\")\n"
           "  --set ID=VALUE    one parameter, in the units the editor shows (the unit may be\n"
           "                    left out):\n" +
           parameterLines + "\n"
                            "Output and processing:\n"
                            "  --bits 16|24|32f  OUT's sample format: 16 or 24-bit integer, or 32-bit float\n"
                            "                    (default 24)\n"
                            "  --block N         samples per processing block, 1 to 16384 (default 512)\n"
                            "  -q, --quiet       no progress bar (it is shown only on a terminal anyway)\n"
                            "  -h, --help        this text\n"
                            "\n"
                            "Examples:\n"
                            "  kavex-torva-render --preset \"Bass - Mid Growl\" bass.wav bass-growl.wav\n"
                            "  kavex-torva-render --state my.state --set drive=60 --set quality=8x --bits 32f mix.aif mix-hot.wav\n"
                            "\n"
                            "Exit status: 0 done, 1 OUT could not be written, 2 a bad command line, IN, OUT or\n"
                            "setting; on SIGINT or SIGTERM the temporary file is removed and OUT left as it was.\n";
}
} // namespace kavex::render
