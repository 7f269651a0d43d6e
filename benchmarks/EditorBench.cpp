#include "PluginProcessor.h"
#include "gui/PluginEditor.h"
#include "update/UpdateCheck.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

// The editor's costs on the message thread: opening it, painting all of it once, and the
// 60 Hz repaint of the meter's area over the cached panel. The program's main gives JUCE
// its message manager.
namespace
{
// A configuration folder of the benchmark's own, so that the editor's preset bank never
// reads or creates the user's, and no update service.
KavexTorvaAudioProcessor& sharedProcessor()
{
    static const juce::TemporaryFile configFolder;
    static const bool configured = []
    {
        configFolder.getFile().createDirectory();
        return ::setenv ("XDG_CONFIG_HOME", configFolder.getFile().getFullPathName().toRawUTF8(), 1) == 0;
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
    auto& content = dynamic_cast<KavexTorvaAudioProcessorEditor&> (editor).getContent();

    for (auto* child : content.getChildren())
        if (dynamic_cast<VUMeterComponent*> (child) != nullptr)
            return editor.getLocalArea (&content, child->getBounds());

    return {};
}

BENCHMARK (benchmarkEditorConstruction)->Name ("EditorConstruction")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (benchmarkPaint, whole, wholeEditor)->Name ("EditorPaintWhole")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (benchmarkPaint, meter, meterArea)->Name ("EditorPaintMeterArea")->Unit (benchmark::kMicrosecond);
} // namespace
