#include "PluginProcessor.h"
#include "gui/PluginEditor.h"
#include "update/UpdateCheck.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

#if __has_include("gui/EditorZoom.h")
#define KAVEX_BENCH_EDITOR_HAS_ZOOM 1
#else
#define KAVEX_BENCH_EDITOR_HAS_ZOOM 0
#endif

namespace kavex::test
{
// The window manager's atoms on a bare virtual display (tests/support/XServerAtoms.cpp).
bool primeWindowManagerAtoms();
} // namespace kavex::test

namespace juce::detail
{
// The framework's own step of its message loop (its modal loops are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// The editor's costs on the message thread: opening it, painting all of it once, and the
// 60 Hz repaint of the meter's area over the cached panel. The program's main gives JUCE
// its message manager.
namespace
{
// A configuration folder of the benchmark's own, so that the editor's preset bank and
// settings never read or touch the user's, and no update service.
KavexTorvaAudioProcessor& sharedProcessor()
{
    static const juce::TemporaryFile configFolder;
    static const bool configured = []
    {
        configFolder.getFile().createDirectory();
        // JUCE takes the application-data folder from the home folder, not XDG_CONFIG_HOME.
        return ::setenv ("HOME", configFolder.getFile().getFullPathName().toRawUTF8(), 1) == 0;
    }();
    juce::ignoreUnused (configured);

    // Each editor's update check asks no server, so that the figures hold no network time.
    static const kavex::update::ScopedServiceForTesting noUpdateService ({}, {});

    static KavexTorvaAudioProcessor processor;
    return processor;
}

void benchmarkEditorConstruction (benchmark::State& state)
{
    auto& processor = sharedProcessor();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        benchmark::DoNotOptimize (editor.get());
    }
}

void benchmarkPaint (benchmark::State& state, juce::Rectangle<int> (*area) (juce::Component&))
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (sharedProcessor().createEditorIfNeeded());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    const auto clip = area (*editor);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

juce::Rectangle<int> wholeEditor (juce::Component& editor)
{
    return editor.getLocalBounds();
}

juce::Rectangle<int> meterArea (juce::Component& editor)
{
#if KAVEX_BENCH_EDITOR_HAS_ZOOM
    auto& content = dynamic_cast<KavexTorvaAudioProcessorEditor&> (editor).getContent();
#else
    auto& content = editor;
#endif

    for (auto* child : content.getChildren())
        if (dynamic_cast<VUMeterComponent*> (child) != nullptr)
            return editor.getLocalArea (&content, child->getBounds());

    return {};
}

// Before the framework opens the display, so that windows open on a display without a window
// manager too.
const bool windowManagerAtomsPrimed = kavex::test::primeWindowManagerAtoms();

double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
}

// The message loop as the application runs it, asleep between events, until a timer of the
// given length has fired.
void runMessageLoopFor (double seconds)
{
    struct Deadline : juce::Timer
    {
        void timerCallback() override
        {
            reached = true;
            stopTimer();
        }

        bool reached = false;
    } deadline;

    deadline.startTimer (juce::roundToInt (1000.0 * seconds));

    while (! deadline.reached)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

// The open editor on screen with nothing playing, as a host shows it: its window's frames,
// its refreshes and whatever they paint, for a second of wall-clock time per iteration. The
// figure that matters is "core_percent", the whole process's CPU time over the wall time.
void benchmarkOpenEditorIdle (benchmark::State& state, int zoomPercent)
{
    if (! windowManagerAtomsPrimed || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display");
        return;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (sharedProcessor().createEditorIfNeeded());

#if KAVEX_BENCH_EDITOR_HAS_ZOOM
    dynamic_cast<KavexTorvaAudioProcessorEditor&> (*editor).setZoom (zoomPercent);
#else
    if (zoomPercent != 100)
    {
        state.SkipWithError ("this editor has no zoom");
        return;
    }
#endif

    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoopFor (0.5);

    double cpu = 0.0, wall = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = processCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        runMessageLoopFor (1.0);
        const auto elapsed = 1.0e-3 * (juce::Time::getMillisecondCounterHiRes() - wallBefore);
        cpu += processCpuSeconds() - cpuBefore;
        wall += elapsed;
        state.SetIterationTime (elapsed);
    }

    state.counters["core_percent"] = 100.0 * cpu / wall;
    sharedProcessor().editorBeingDeleted (editor.get());
}

BENCHMARK_CAPTURE (benchmarkOpenEditorIdle, at100, 100)->Name ("OpenEditorIdle/100%")->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (benchmarkOpenEditorIdle, at200, 200)->Name ("OpenEditorIdle/200%")->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

BENCHMARK (benchmarkEditorConstruction)->Name ("EditorConstruction")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (benchmarkPaint, whole, wholeEditor)->Name ("EditorPaintWhole")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (benchmarkPaint, meter, meterArea)->Name ("EditorPaintMeterArea")->Unit (benchmark::kMicrosecond);
} // namespace
