#pragma once

#include "RenderCommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <variant>

// The renderer's two files: IN opened and checked, OUT written beside itself under a
// temporary name and renamed only once complete.
namespace kavex::render
{
inline constexpr double kMinSampleRate = 22050.0;
inline constexpr double kMaxSampleRate = 192000.0;

// A reader of IN (WAV or AIFF, mono or stereo, 22.05 to 192 kHz), or a one-line message
// saying why there is none.
std::variant<std::unique_ptr<juce::AudioFormatReader>, juce::String> openRenderInput (const juce::File& input);

// A one-line message when OUT must not or cannot be written: IN itself by any path, a
// folder, or in a folder that does not exist.
std::optional<juce::String> checkRenderOutput (const juce::File& input, const juce::File& output);

class RenderOutputFile
{
public:
    // Nothing is written until open() succeeds; the temporary file goes away with this
    // object unless commit() has renamed it.
    explicit RenderOutputFile (const juce::File& target);
    ~RenderOutputFile();

    // A one-line message when the temporary file cannot be created.
    std::optional<juce::String> open (double sampleRate, int numChannels, OutputSampleFormat format);

    juce::AudioFormatWriter& getWriter() noexcept { return *writer; }

    // Finishes the WAV header and renames the temporary file over the target.
    bool commit();

    // Removes the temporary file now (as on an interrupt).
    void discard();

    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // owned by the writer

    JUCE_DECLARE_NON_COPYABLE (RenderOutputFile)
};
} // namespace kavex::render
