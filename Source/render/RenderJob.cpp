/*
 * Carries one render from command-line options to a finished OUT, or to an outcome with an exit
 * code and a one-line message. The order runs from cheap checks to lasting effects: paths, then
 * IN, then a processor and its settings, and only then the output file. Rendering pulls from the
 * reader through the processor into that file's writer, while a callback feeds the progress line.
 */
#include "RenderJob.h"

#include "../PluginProcessor.h"
#include "OfflineRenderer.h"
#include "RenderFiles.h"
#include "RenderProgress.h"
#include "RenderSettings.h"

namespace kavex::render
{
namespace
{
RenderOutcome badInput (const juce::String& message)
{
    return { kExitBadInput, message, false };
}
} // namespace

juce::String helpText()
{
    const KavexTorvaAudioProcessor processor;
    return renderHelpText (describeParameters (processor));
}

RenderOutcome runRenderJob (const RenderOptions& options, const std::atomic<int>& interruptSignal, const juce::File& userPresetFile)
{
    if (const auto problem = checkRenderOutput (options.input, options.output))
        return badInput (*problem);

    auto opened = openRenderInput (options.input);
    if (auto* message = std::get_if<juce::String> (&opened))
        return badInput (*message);
    // A borrowed reference: `opened` keeps owning the reader, so it must stay in scope for as long
    // as the renderer runs.
    auto& reader = *std::get<std::unique_ptr<juce::AudioFormatReader>> (opened);

    KavexTorvaAudioProcessor processor;
    RenderSettings settings (processor, processor.valueTreeState, userPresetFile);
    for (const auto& step : options.settings)
        if (const auto problem = settings.apply (step))
            return badInput (*problem);

    RenderOutputFile output (options.output);
    if (const auto problem = output.open (reader.sampleRate, (int) reader.numChannels, options.format))
        return badInput (*problem);

    OfflineRenderer renderer (processor, reader, options.blockSize);
    RenderProgress progress (stderr, ! options.quiet && RenderProgress::standardErrorIsTerminal(), reader.sampleRate);
    const auto result = renderer.render (output.getWriter(), interruptSignal, [&progress] (juce::int64 done, juce::int64 total)
        { progress.update (done, total); });

    if (result == OfflineRenderer::Result::interrupted)
    {
        output.discard();
        progress.finish();
        return { kExitDone, "interrupted; OUT was not written", true };
    }

    progress.finish();
    // After a failed write the short circuit skips commit(), so a partial file does not become
    // OUT; a failed commit ends in the same outcome.
    if (result == OfflineRenderer::Result::writeFailed || ! output.commit())
        return { kExitWriteFailed, "OUT " + options.output.getFullPathName() + ": writing failed (is the disk full?); OUT was not written", false };

    return {};
}
} // namespace kavex::render
