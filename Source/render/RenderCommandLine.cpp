/*
 * Turns the program's arguments into RenderOptions, or into a message at the first argument that
 * cannot be used, and builds the help text. One pass sorts the arguments into file names, flags
 * and options with a value; two small converters check the values of --bits and --block and answer
 * nullopt for a bad one, which the parser words as a message. The file names are counted and
 * resolved only after the pass, since some options make them unnecessary. No file is opened here.
 */
#include "RenderCommandLine.h"

#include <optional>

namespace kavex::render
{
namespace
{
// Compares whole strings, case included, so "32" and "32F" are refused: the small f is required.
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
    // The test for empty is needed because containsOnly accepts an empty string. At most six
    // digits keep the number well inside the range of int; "999999" gets through here and is
    // refused by the range check below. Leading zeros pass: "0512" gives 512.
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

        // A lone "-" counts as a file name, and after "--" so does everything, which lets a name
        // begin with a dash: "-- -a.wav out.wav" gives the files "-a.wav" and "out.wav".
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

        // Cut at the first "=", so "--set=drive=60" has the name "--set" and keeps "drive=60"
        // whole as its value. Without an "=" the name is the whole argument.
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const bool valueAttached = argument.containsChar ('=');

        if (name == "-h" || name == "--help")
        {
            // The pass goes on after this flag, so a bad option later in the line still ends in
            // its message instead of the help.
            options.showHelp = true;
            continue;
        }

        if (name == "--version")
        {
            options.showVersion = true;
            continue;
        }

        if (name == "--list-presets")
        {
            options.listPresets = true;
            continue;
        }

        if (name == "-q" || name == "--quiet")
        {
            options.quiet = true;
            continue;
        }

        // Checked before a value is looked for, so that an unknown option at the end of the line
        // is called unknown rather than said to need a value. It also leaves --block as the only
        // name for the last branch below.
        if (! (name == "--preset" || name == "--state" || name == "--set" || name == "--bits" || name == "--block"))
            return juce::String ("unknown option " + name + " (see --help)");

        juce::String value;
        // A separate value is taken whatever it looks like, a leading dash included, and ++i keeps
        // the loop from reading it again as an argument of its own.
        if (valueAttached)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return juce::String (name + " needs a value (see --help)");

        if (name == "--preset")
        {
            // All three kinds go into one list because their order among each other matters: a
            // --set before a --preset must stay distinct from one after it.
            options.settings.push_back ({ SettingStep::Kind::preset, value });
        }
        else if (name == "--state")
        {
            options.settings.push_back ({ SettingStep::Kind::state, value });
        }
        else if (name == "--set")
        {
            // Only the form is tested: "=60" has no id and is refused, while "drive=" passes with
            // an empty value.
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

    // These need no files.
    if (options.showHelp || options.showVersion || options.listPresets)
        return options;

    if (files.size() != 2)
        return juce::String (files.size() < 2 ? "expected IN and OUT (see --help)" : "expected only IN and OUT, got " + juce::String (files.size()) + " files (see --help)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // A relative name is taken from the current folder; getChildFile returns an absolute path as
    // it is.
    options.input = cwd.getChildFile (files[0]);
    options.output = cwd.getChildFile (files[1]);
    return options;
}

juce::String renderHelpText (const std::vector<std::pair<juce::String, juce::String>>& parameters)
{
    juce::String parameterLines;
    // Pads each id to ten characters so that the values line up; a longer id is kept whole and
    // pushes its values to the right.
    for (const auto& [id, values] : parameters)
        parameterLines << "                      " << id.paddedRight (' ', 10) << values << "\n";

    return "Usage: kavex-torva-render [options] IN OUT\n"
           "\n"
           "Renders the audio file IN through Kavex Torva into OUT, with IN's sample rate,\n"
           "channel count and length, lined up with IN sample for sample (the plug-in's latency\n"
           "is removed and its tail rendered out). IN is a mono or stereo sound file at 22.05\n"
           "to 192 kHz: WAV (also RF64, W64 and A-law), AIFF or AIFF-C, FLAC, Ogg, in any sample\n"
           "format; it must be a regular file, not a pipe. OUT's format follows its name: .aif\n"
           "or .aiff AIFF, .flac FLAC, anything else WAV. OUT is written to a hidden temporary\n"
           "file beside it and takes its name (and an earlier OUT's mode) only once every byte\n"
           "is written; a character device such as /dev/null is written directly.\n"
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
                            "  --bits 16|24|32f  OUT's samples: 16 or 24-bit integer, or 32-bit float (default\n"
                            "                    24; FLAC holds 16 or 24 only). An integer OUT clips what goes\n"
                            "                    beyond full scale, and a warning says how much\n"
                            "  --block N         samples per processing block, 1 to 16384 (default 512)\n"
                            "  -q, --quiet       no progress bar (it is shown only on a terminal anyway)\n"
                            "  --list-presets    the names --preset takes, factory then yours, and exit\n"
                            "  --version         the version, and exit\n"
                            "  -h, --help        this text\n"
                            "\n"
                            "Examples:\n"
                            "  kavex-torva-render --preset \"Bass - Mid Growl\" bass.wav bass-growl.wav\n"
                            "  kavex-torva-render --state my.state --set drive=60 --set quality=8x --bits 32f mix.aif mix-hot.wav\n"
                            "  kavex-torva-render --set drive=40 take.wav take-warm.flac\n"
                            "\n"
                            "Exit status:\n"
                            "  0  OUT was written (also after a warning: IN shorter than its header says,\n"
                            "     or samples clipped)\n"
                            "  1  writing OUT failed part-way (a full disk, a failed rename); OUT is as it was\n"
                            "  2  a bad command line, IN or setting, or an OUT refused before anything was\n"
                            "     written (a folder, a FIFO, a file you cannot write, a folder you cannot\n"
                            "     write in)\n"
                            "On SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE the temporary file is removed and OUT\n"
                            "left as it was; only SIGKILL leaves the hidden temporary file beside OUT.\n";
}
} // namespace kavex::render
