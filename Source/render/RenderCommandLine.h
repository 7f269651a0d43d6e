#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <variant>
#include <vector>

// What the command line of the file renderer asks for, parsed and checked for form only
// (the files and the settings are checked when they are used).
namespace kavex::render
{
enum class OutputSampleFormat
{
    int16,
    int24,
    float32
};

// One settings option. They apply in command-line order, so a later one overrides the
// parameters an earlier one set.
struct SettingStep
{
    enum class Kind
    {
        preset, // a preset name
        state,  // a path to a saved state
        set     // "id=value"
    };

    Kind kind;
    juce::String text;
};

struct RenderOptions
{
    static constexpr int kDefaultBlockSize = 512;
    static constexpr int kMaxBlockSize = 16384;

    juce::File input, output;
    OutputSampleFormat format = OutputSampleFormat::int24;
    int blockSize = kDefaultBlockSize;
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
    bool listPresets = false;
    std::vector<SettingStep> settings;
};

// Either the options, or a one-line message saying what is wrong with the command line.
using ParsedCommandLine = std::variant<RenderOptions, juce::String>;

// The arguments after the program's name. Options may come before, between or after IN
// and OUT, as "--name value" or "--name=value"; "--" ends the options.
ParsedCommandLine parseRenderCommandLine (const juce::StringArray& arguments);

// The text of --help: every option, with examples, and the parameters --set takes as
// pairs of id and values.
juce::String renderHelpText (const std::vector<std::pair<juce::String, juce::String>>& parameters);
} // namespace kavex::render
