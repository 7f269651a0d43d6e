/*
 * Takes one render from parsed options to an outcome, and builds the help, preset and version
 * texts. Nothing is created on disk until OUT, IN and the settings have passed their checks. The
 * renderer is then given the processor, the input and the output, and OUT appears when commit()
 * succeeds. On the other ways out the temporary file is removed, by discard() or by the output's
 * destructor.
 */
#include "RenderJob.h"

#include "PluginProcessor.h"
#include "SoundFileInput.h"
#include "SoundFileOutput.h"
#include "render/OfflineRenderer.h"
#include "render/RenderProgress.h"
#include "render/RenderSettings.h"

#include <cmath>

namespace kavex::render
{
namespace
{
RenderOutcome badInput (const juce::String& message)
{
    return { kExitBadInput, message, {}, false };
}
} // namespace

juce::String helpText()
{
    const KavexTorvaAudioProcessor processor;
    return renderHelpText (describeParameters (processor));
}

juce::String presetListText (const juce::File& userPresetFile)
{
    KavexTorvaAudioProcessor processor;
    RenderSettings settings (processor, processor.valueTreeState, userPresetFile);
    // An empty list still gives one line break.
    return settings.presetNames().joinIntoString ("\n") + "\n";
}

juce::String versionText()
{
    return juce::String ("kavex-torva-render ") + KAVEX_TORVA_VERSION + "\n";
}

RenderOutcome runRenderJob (const RenderOptions& options, const std::atomic<int>& interruptSignal, const juce::File& userPresetFile)
{
    // Lives to the end of the function, so its destructor removes the temporary file on each
    // return without a successful commit().
    RenderOutputFile output (options.output);
    if (const auto problem = output.check (options.input, options.format))
        return badInput (*problem);

    auto opened = SoundFileInput::open (options.input);
    if (auto* message = std::get_if<juce::String> (&opened))
        return badInput (*message);
    // Owned by opened, which must outlive the renderer.
    auto& input = *std::get<std::unique_ptr<SoundFileInput>> (opened);

    KavexTorvaAudioProcessor processor;
    RenderSettings settings (processor, processor.valueTreeState, userPresetFile);
    // Applied in the order given; the first one refused ends the run.
    for (const auto& step : options.settings)
        if (const auto problem = settings.apply (step))
            return badInput (*problem);

    // Opened this late because it needs IN's rate and channel count, and so that a refused setting
    // leaves no temporary file.
    if (const auto problem = output.open (input.getSampleRate(), input.getNumChannels(), options.format))
        return badInput (*problem);

    OfflineRenderer renderer (processor, input, options.blockSize);
    RenderProgress progress (stderr, ! options.quiet && RenderProgress::standardErrorIsTerminal(), input.getSampleRate());
    const auto result = renderer.render (output, interruptSignal, [&progress] (juce::int64 done, juce::int64 total)
        { progress.update (done, total); });

    if (result == OfflineRenderer::Result::interrupted)
    {
        output.discard();
        progress.finish();
        // The exit code hardly matters here: main sees the flag and raises the signal again.
        return { kExitDone, "interrupted; OUT was not written", {}, true };
    }

    progress.finish();
    const auto outPath = options.output.getFullPathName();
    if (result == OfflineRenderer::Result::readFailed)
    {
        output.discard();
        return badInput ("IN " + options.input.getFullPathName() + ": reading failed part-way; OUT was not written");
    }

    const auto& totals = renderer.getTotals();
    // After a failed render commit() is not reached, so a partial file cannot replace OUT.
    if (result == OfflineRenderer::Result::writeFailed || ! output.commit())
        return { kExitWriteFailed, "OUT " + outPath + ": writing failed (is the disk full?); OUT was not written", {}, false };

    RenderOutcome outcome;
    if (const auto inHeader = input.getFramesInHeader(); totals.framesRead < inHeader)
        outcome.warnings.add ("warning: IN " + options.input.getFullPathName() + ": its header gives " + juce::String (inHeader) + " frames but the file holds " + juce::String (totals.framesRead) + " (cut short?); rendered those " + juce::String (totals.framesRead));

    if (totals.samplesBeyondFullScale > 0)
    {
        // A peak of 1.5 is 3.52 dB over and is shown as +3.5. The advice is rounded up to 3.6,
        // since lowering by 3.5 would still clip.
        const auto peakDb = 20.0 * std::log10 ((double) totals.peakBeyondFullScale);
        const auto lowerBy = juce::String (std::ceil (peakDb * 10.0) / 10.0, 1);
        outcome.warnings.add ("warning: OUT " + outPath + ": " + juce::String (totals.samplesBeyondFullScale) + " samples beyond full scale (peak +" + juce::String (peakDb, 1) + " dBFS) were clipped in the " + output.describeFormat() + "; give --bits 32f, or lower the output by " + lowerBy + " dB");
    }
    return outcome;
}
} // namespace kavex::render
