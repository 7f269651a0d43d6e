// kavex-torva-render: the effect on the command line, for files and batches.

#include "RenderJob.h"
#include "render/RenderCommandLine.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

namespace
{
std::atomic<int> interruptSignal{ 0 };
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt (int signalNumber)
{
    interruptSignal.store (signalNumber);
}

// The render stops between two blocks and removes its temporary file, then the process
// ends by the same signal, as the shell expects of an interrupted program. SIGPIPE comes
// when what reads the messages has gone (a pipe into head); SIGKILL cannot be caught.
void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
        sigaction (signalNumber, &action, nullptr);

    // Past a file-size limit a write then fails like a full disk, and is handled as one,
    // instead of ending the process with the temporary file left behind.
    std::signal (SIGXFSZ, SIG_IGN);
}

void printError (const juce::String& message)
{
    std::fprintf (stderr, "kavex-torva-render: %s\n", message.toRawUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    catchInterrupts();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = kavex::render::parseRenderCommandLine (arguments);
    if (const auto* message = std::get_if<juce::String> (&parsed))
    {
        printError (*message);
        return kavex::render::kExitBadInput;
    }

    const auto& options = std::get<kavex::render::RenderOptions> (parsed);
    kavex::render::RenderOutcome outcome;
    {
        // The processor's parameters post their updates through the message manager.
        const juce::ScopedJuceInitialiser_GUI juce;
        if (options.showHelp || options.showVersion || options.listPresets)
        {
            const auto text = options.showHelp ? kavex::render::helpText() : options.showVersion ? kavex::render::versionText()
                                                                                                 : kavex::render::presetListText ({});
            std::fputs (text.toRawUTF8(), stdout);
            return std::fflush (stdout) == 0 ? kavex::render::kExitDone : kavex::render::kExitWriteFailed;
        }
        outcome = kavex::render::runRenderJob (options, interruptSignal, {});
    }

    for (const auto& warning : outcome.warnings)
        printError (warning);
    if (outcome.message.isNotEmpty())
        printError (outcome.message);

    if (outcome.interrupted)
    {
        // Everything is cleaned up: a core dump of it (SIGQUIT's default) would only leave
        // a large file behind.
        const rlimit noCore{ 0, 0 };
        setrlimit (RLIMIT_CORE, &noCore);
        const int signalNumber = interruptSignal.load();
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    return outcome.exitCode;
}
