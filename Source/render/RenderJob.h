#pragma once

#include "RenderCommandLine.h"

#include <atomic>

// One run of the file renderer: IN and OUT checked, the processor set up from the
// settings options, the file rendered into a temporary file that becomes OUT when complete.
namespace kavex::render
{
enum ExitCode
{
    kExitDone = 0,
    kExitWriteFailed = 1, // OUT could not be written (disk full, a failed rename)
    kExitBadInput = 2     // the command line, IN, OUT or a setting
};

struct RenderOutcome
{
    int exitCode = kExitDone;
    juce::String message; // one line, empty when done
    bool interrupted = false;
};

// The text of --help, with the parameters of the processor itself.
juce::String helpText();

// interruptSignal is polled between blocks; once it is non-zero the temporary file is
// removed and the outcome says so. userPresetFile is where "Group - Name" presets are read
// (an empty one: the product's own file).
RenderOutcome runRenderJob (const RenderOptions& options, const std::atomic<int>& interruptSignal, const juce::File& userPresetFile);
} // namespace kavex::render
