// Saved states are outside input: whatever block a host hands back, the processor must
// keep every parameter finite and in range, every learned number in -1 .. 127, and go
// on making finite sound.

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;

struct Fixture
{
    Fixture()
    {
        processor.prepareToPlay (kSampleRate, kBlockSize);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        validState = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

        if (validState == nullptr)
            std::abort();
    }

    KavexTorvaAudioProcessor processor;
    juce::AudioBuffer<float> block{ 2, kBlockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;
    // A state the processor wrote itself, so that the fuzzer's bytes can also be tried
    // as single values inside an otherwise well-formed document.
    std::unique_ptr<juce::XmlElement> validState;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void expect (bool condition)
{
    if (! condition)
        std::abort();
}

void playOneBlockAndCheck (Fixture& f)
{
    for (int n = 0; n < kBlockSize; ++n)
    {
        const auto sample = 0.5f * (float) std::sin (f.phase);
        f.phase = std::fmod (f.phase + juce::MathConstants<double>::twoPi * 440.0 / kSampleRate,
            juce::MathConstants<double>::twoPi);

        for (int ch = 0; ch < 2; ++ch)
            f.block.setSample (ch, n, sample);
    }

    f.midi.clear();
    f.processor.processBlock (f.block, f.midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < kBlockSize; ++n)
            expect (std::isfinite (f.block.getSample (ch, n)));

    for (auto* const parameter : f.processor.getParameters())
    {
        const auto* const ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        expect (ranged != nullptr);
        const auto value = f.processor.valueTreeState.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        expect (std::isfinite (value) && value >= range.start && value <= range.end);
    }

    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
    {
        const auto number = f.processor.midiCcForSlot[slot].load();
        expect (number >= -1 && number <= 127);
    }
}

// The first byte chooses one of the nine parameter values or six controller
// attributes; the rest becomes its text.
juce::MemoryBlock validStateWithOneValueFrom (const Fixture& f, const std::uint8_t* data, size_t size)
{
    juce::XmlElement state (*f.validState);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1);
    const auto numParams = state.getNumChildElements();
    const auto choice = (int) data[0] % (numParams + KavexTorvaAudioProcessor::kNumLearnSlots);

    if (choice < numParams)
        state.getChildElement (choice)->setAttribute ("value", text);
    else
        state.setAttribute (kavex::params::kLearnSlots[(size_t) (choice - numParams)].stateAttribute, text);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& f = fixture();

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    f.processor.setStateInformation (data, (int) size);
    playOneBlockAndCheck (f);

    if (size > 0)
    {
        const auto block = validStateWithOneValueFrom (f, data, size);
        f.processor.setStateInformation (block.getData(), (int) block.getSize());
        playOneBlockAndCheck (f);
    }

    return 0;
}
