#pragma once

#include "render/RenderCommandLine.h"

#include <atomic>

// One run of the file renderer: IN and OUT checked, the processor set up from the
// settings options, the file rendered into a temporary file that becomes OUT when complete.
namespace kavex::render
{
enum ExitCode
{
    kExitDone = 0,        // warnings included
    kExitWriteFailed = 1, // writing OUT failed part-way (a full disk, a failed rename)
    kExitBadInput = 2     // the command line, IN, a setting, or an OUT refused before writing
};

struct RenderOutcome
{
    int exitCode = kExitDone;
    juce::String message;       // one line, empty when done
    juce::StringArray warnings; // one line each: the render was written, but not as asked
    bool interrupted = false;
};

// The text of --help, with the parameters of the processor itself.
juce::String helpText();

// The preset names --preset takes, one a line: the factory presets, then the user's as
// "Group - Name", in the order of the preset menu. userPresetFile as for runRenderJob.
juce::String presetListText (const juce::File& userPresetFile);

// "kavex-torva-render 0.1.0".
juce::String versionText();

// interruptSignal is polled between blocks; once it is non-zero the temporary file is
// removed and the outcome says so. userPresetFile is where "Group - Name" presets are read
// (an empty one: the product's own file).
RenderOutcome runRenderJob (const RenderOptions& options, const std::atomic<int>& interruptSignal, const juce::File& userPresetFile);
} // namespace kavex::render
