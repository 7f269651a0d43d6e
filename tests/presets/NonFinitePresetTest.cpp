/*
 * Checks that NaN and infinite preset values are replaced before they reach the parameters, and
 * that a NaN parameter leaves the sound unchanged. For each pair of field and token a fixture
 * writes a bank of two presets, loads it and follows the first through load, save and playback,
 * with the second there to show that nothing lingers. Two plain tests then bypass the bank: one
 * applies a snapshot built in memory, the other sets a live parameter to NaN during playback. The
 * arrays of fields, good values and snapshot members are tied together by index alone, so their
 * order has to change in step.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetMenu.h"
#include "presets/UserPresetBank.h"
#include "support/SignalHelpers.h"
#include "support/TemporaryFolder.h"

#include <cmath>
#include <limits>
#include <string>

using namespace kavex::test;

namespace
{
// Each snapshot field with its parameter's default and range, as the parameter table
// gives them.
struct Field
{
    const char* key;
    const char* parameterId;
    float defaultValue, minimum, maximum;
};

// The six float fields come first and the integer choice last; the loops that stop at 6 rely on
// this, and fieldOf and kGoodValues use the same indices.
const Field kFields[] = {
    { "inputDb", "input", 0.0f, -24.0f, 24.0f },
    { "drivePct", "drive", 30.0f, 0.0f, 100.0f },
    { "tone", "tone", 0.0f, -100.0f, 100.0f },
    { "clipPct", "clip", 20.0f, 0.0f, 100.0f },
    { "outputDb", "output", 0.0f, -24.0f, 24.0f },
    { "mixPct", "mix", 100.0f, 0.0f, 100.0f },
    { "qualityChoice", "quality", 0.0f, 0.0f, 3.0f },
};

enum class Reads
{
    nan,
    plusInfinity,
    minusInfinity
};

struct Token
{
    const char* name;
    const char* json; // as it stands in the file
    Reads reads;
};

// The names become the ends of test names, so each has to be unique and made of letters and
// digits. The first four tokens are quoted strings in the JSON, the last two bare numbers.
const Token kTokens[] = {
    { "LowerCaseNanText", "\"nan\"", Reads::nan },
    { "MixedCaseNanText", "\"NaN\"", Reads::nan },
    { "InfText", "\"inf\"", Reads::plusInfinity },
    { "MinusInfText", "\"-inf\"", Reads::minusInfinity },
    { "NumberBeyondDouble", "1e999", Reads::plusInfinity },
    { "NegativeNumberBeyondDouble", "-1e999", Reads::minusInfinity },
};

// A sound of its own, far from every default and range end.
const float kGoodValues[] = { -2.0f, 55.0f, 20.0f, 30.0f, -1.5f, 80.0f, 1.0f };

float expectedValue (const Field& field, Reads reads)
{
    switch (reads)
    {
        case Reads::nan:
            return field.defaultValue;
        case Reads::plusInfinity:
            return field.maximum;
        case Reads::minusInfinity:
            return field.minimum;
    }

    return 0.0f;
}

juce::String presetJson (const juce::String& name, int badField, const juce::String& badToken)
{
    juce::String text = "{\"name\":\"" + name + "\"";

    // With badField 1 and the token 1e999 this writes "drivePct":1e999 and good values elsewhere;
    // -1 equals no index, so the whole preset is good. The name comes first, which is why each
    // entry can begin with a comma.
    for (int i = 0; i < (int) std::size (kFields); ++i)
        text << ",\"" << kFields[i].key << "\":" << (i == badField ? badToken : juce::String (kGoodValues[i]));

    return text + "}";
}

float fieldOf (const TorvaPresetSnapshot& s, int field)
{
    // The choice is widened to float so that all seven fields compare in one type.
    const float values[] = { s.inputDb, s.drivePct, s.tone, s.clipPct, s.outputDb, s.mixPct, (float) s.qualityChoice };
    return values[field];
}

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// A 0.5 sine through the processor in small blocks.
juce::AudioBuffer<float> play (KavexTorvaAudioProcessor& processor, double seconds)
{
    auto signal = makeSine (2, samplesFor (seconds, kRate), kRate, 440.0f, 0.5f);
    renderInBlocks (processor, signal, kBlock);
    return signal;
}

float stereoRms (const juce::AudioBuffer<float>& buffer, int start)
{
    const auto length = buffer.getNumSamples() - start;
    // Root of the mean of the two channel powers: hypot gives the root of the summed squares, and
    // dividing by sqrt(2) halves that sum, so two channels at 0.3 give 0.3.
    return std::hypot (rms (buffer, 0, start, length), rms (buffer, 1, start, length)) / std::sqrt (2.0f);
}

using Case = std::tuple<int, int>; // field, token

class NonFinitePresetValue : public ::testing::TestWithParam<Case>
{
protected:
    const Field& field() const { return kFields[std::get<0> (GetParam())]; }
    const Token& token() const { return kTokens[std::get<1> (GetParam())]; }

    // A bank file with the bad preset first and a good one after it.
    UserPresetBank loadBank()
    {
        const auto text = "{\"version\":1,\"groups\":[{\"name\":\"G\",\"presets\":[" + presetJson ("Bad", std::get<0> (GetParam()), token().json) + "," + presetJson ("Good", -1, {}) + "]}]}";
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));

        // The bank is bound to the temporary file, which loadFromDefaultFile reads and
        // saveToDefaultFile later overwrites.
        UserPresetBank bank (file);
        bank.loadFromDefaultFile();
        return bank;
    }

    // Declared before file, whose initialiser uses it; members are initialised in declaration
    // order.
    TemporaryFolder folder;
    const juce::File file = folder.getChildFile ("user_presets.json");
};
} // namespace

TEST_P (NonFinitePresetValue, BankKeepsThePresetWithTheDefaultOrTheRangeEnd)
{
    const auto bank = loadBank();
    ASSERT_EQ (bank.flat.size(), 2u) << "the preset is kept";

    // For clipPct this is 20 on NaN, 100 on plus infinity and 0 on minus infinity, none of them
    // its good value of 30.
    const auto expected = expectedValue (field(), token().reads);
    EXPECT_EQ (fieldOf (bank.flat[0].snapshot, std::get<0> (GetParam())), expected);

    for (int i = 0; i < (int) std::size (kFields); ++i)
        if (i != std::get<0> (GetParam()))
            EXPECT_EQ (fieldOf (bank.flat[0].snapshot, i), kGoodValues[i]) << kFields[i].key;
}

TEST_P (NonFinitePresetValue, SaveWritesTheNumberNotNull)
{
    const auto bank = loadBank();
    ASSERT_TRUE (bank.saveToDefaultFile());

    const auto written = juce::JSON::parse (file)["groups"][0]["presets"][0][field().key];
    // A whole number may come back from the parser as an integer type, so integer kinds are
    // accepted beside double; null would fail here.
    ASSERT_TRUE (written.isDouble() || written.isInt() || written.isInt64()) << file.loadFileAsString();
    EXPECT_EQ ((float) (double) written, expectedValue (field(), token().reads));
    EXPECT_FALSE (file.loadFileAsString().contains ("null"));
}

TEST_P (NonFinitePresetValue, ChoosingItSoundsAndAGoodPresetAfterItSoundsExactlyAsItself)
{
    const auto bank = loadBank();
    ASSERT_EQ (bank.flat.size(), 2u);

    KavexTorvaAudioProcessor processor;
    prepareLikeAHost (processor, kRate, kBlock);
    // User ids are the first id plus the place in bank.flat: +0 is the bad preset, +1 the good
    // one.
    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (kavex::kFirstUserPresetId, bank));

    for (const auto& f : kFields)
    {
        const auto value = processor.valueTreeState.getRawParameterValue (f.parameterId)->load();
        EXPECT_TRUE (std::isfinite (value)) << f.parameterId;
        EXPECT_GE (value, f.minimum) << f.parameterId;
        EXPECT_LE (value, f.maximum) << f.parameterId;
    }

    const auto bad = play (processor, 0.25);
    // The first 0.1 s is left out of the measurement, and -60 dB is a gain of 0.001.
    EXPECT_GT (stereoRms (bad, samplesFor (0.1, kRate)), juce::Decibels::decibelsToGain (-60.0f)) << "not silent";

    kavex::applyPresetSnapshot (processor.valueTreeState, *kavex::findPresetSnapshot (kavex::kFirstUserPresetId + 1, bank));

    for (int i = 0; i < (int) std::size (kFields); ++i)
        EXPECT_EQ (processor.valueTreeState.getRawParameterValue (kFields[i].parameterId)->load(), kGoodValues[i]) << kFields[i].key;

    // The same preset in a processor that never saw the bad one: once the auto gain's
    // quarter-second glide has run its course the two are the same sound, but for what is
    // left of that glide (a few ten-thousandths of the 0.5 sine).
    KavexTorvaAudioProcessor reference;
    kavex::applyPresetSnapshot (reference.valueTreeState, *kavex::findPresetSnapshot (kavex::kFirstUserPresetId + 1, bank));
    // Prepared after its preset is set, unlike the first processor, so it starts out with these
    // values.
    prepareLikeAHost (reference, kRate, kBlock);

    const auto good = play (processor, 3.0);
    const auto expected = play (reference, 3.0);
    // The last quarter second of three: samples 132000 up to 144000 at 48 kHz.
    const auto from = samplesFor (2.75, kRate), length = good.getNumSamples() - from;

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (maxAbsDifference (good, expected, ch, from, length), 1.0e-3f) << "channel " << ch;

    // Two silent outputs would also agree, so the level is checked as well.
    EXPECT_GT (stereoRms (good, from), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (EveryFieldAndSpelling, NonFinitePresetValue,
    ::testing::Combine (::testing::Range (0, (int) std::size (kFields)), ::testing::Range (0, (int) std::size (kTokens))),
    [] (const auto& info)
    {
        // Field and token make the name, for instance InputDbInfText; 7 fields and 6 tokens give
        // 42 cases for each TEST_P.
        const std::string key = kFields[std::get<0> (info.param)].key;
        return (char) std::toupper (key[0]) + key.substr (1) + kTokens[std::get<1> (info.param)].name;
    });

//==============================================================================
// A snapshot made elsewhere (not read from a file) with a non-finite field: only finite
// values within range reach the parameters.
TEST (NonFiniteSnapshot, ApplyingItWritesTheDefaultOrTheRangeEnd)
{
    // Stops before quality, an int that cannot hold NaN or infinity.
    for (int field = 0; field < 6; ++field)
    {
        for (const auto reads : { Reads::nan, Reads::plusInfinity, Reads::minusInfinity })
        {
            TorvaPresetSnapshot snapshot{ kGoodValues[0], kGoodValues[1], kGoodValues[2], kGoodValues[3], kGoodValues[4], kGoodValues[5], 1 };
            float* const fields[] = { &snapshot.inputDb, &snapshot.drivePct, &snapshot.tone, &snapshot.clipPct, &snapshot.outputDb, &snapshot.mixPct };
            *fields[field] = reads == Reads::nan ? std::numeric_limits<float>::quiet_NaN()
                                                 : (reads == Reads::plusInfinity ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();

            KavexTorvaAudioProcessor processor;
            kavex::applyPresetSnapshot (processor.valueTreeState, snapshot);
            EXPECT_EQ (processor.valueTreeState.getRawParameterValue (kFields[field].parameterId)->load(), expectedValue (kFields[field], reads))
                << kFields[field].key << " " << (int) reads;
        }
    }
}

// A host (or any path) that hands a float parameter NaN (the choice rounds it away by
// itself): the audio path keeps the last finite value, so the sound goes on as before and
// nothing is poisoned for later.
TEST (NonFiniteParameter, AudioPathKeepsTheLastFiniteValue)
{
    for (int f = 0; f < 6; ++f)
    {
        const auto& field = kFields[f];
        KavexTorvaAudioProcessor processor, reference;

        for (auto* p : { &processor, &reference })
        {
            for (int i = 0; i < (int) std::size (kFields); ++i)
                setParameter (p->valueTreeState, kFields[i].parameterId, kGoodValues[i]);

            prepareLikeAHost (*p, kRate, kBlock);
        }

        auto signal = makeSine (2, samplesFor (0.5, kRate), kRate, 440.0f, 0.5f);
        auto expected = signal;
        const auto nanFrom = samplesFor (0.1, kRate);
        renderInBlocks (processor, signal, kBlock, [&] (int blockStart)
            {
                // Block starts are multiples of 64, and 0.1 s is 4800 samples, or 75 blocks, so
                // this equality is met once. With a time off the block grid the NaN would never be
                // set and the assertion below would fail.
                if (blockStart == nanFrom)
                    processor.valueTreeState.getParameter (field.parameterId)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN()); });
        renderInBlocks (reference, expected, kBlock);

        ASSERT_TRUE (std::isnan (processor.valueTreeState.getRawParameterValue (field.parameterId)->load())) << field.parameterId << ": the fixture's NaN must arrive";

        // The difference has to be exactly zero over the whole length, blocks before and after the
        // NaN included.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (maxAbsDifference (signal, expected, ch, 0, signal.getNumSamples()), 0.0f) << field.parameterId;
    }
}
