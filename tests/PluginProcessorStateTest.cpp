/*
 * Saves a processor's state, often damages or edits the copy, loads it into another processor and
 * checks what arrives there: parameter values, controller bindings, the armed learn slot, the
 * editor's zoom and the sound itself. Edits to single values go through the XML tree, which is
 * unpacked from the saved block, changed and packed again, while damage to the header is done on
 * the raw bytes. The receiving rig is usually given values, bindings or overrides of its own
 * first, so that a value that was loaded can be told from one that was kept. Where sound is
 * compared, two rigs are taken through matching steps, since the difference must be exactly zero.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/LearnRig.h"

#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

using kavex::test::LearnRig;

// Everything here is local to this file, so that case types of other test files never clash.
namespace
{
using PlainValues = std::map<juce::String, float>;

// In slot order: slot 1 is the drive's, for instance. The attribute test uses the slot as an index
// here to name the one that failed.
const char* const kControllerAttributes[]{ "midiCC_input", "midiCC_drive", "midiCC_tone", "midiCC_clip",
    "midiCC_output", "midiCC_mix" };

// Also what a parameter is expected to load as when the saved state has no value for it.
const PlainValues kDefaults{ { "input", 0.0f }, { "drive", 30.0f }, { "tone", 0.0f }, { "clip", 20.0f },
    { "output", 0.0f }, { "mix", 100.0f }, { "quality", 0.0f }, { "autoGain", 1.0f }, { "bypass", 0.0f } };

// Two complete settings, different from the defaults and from each other in every
// parameter but bypass (left off so that the chain is heard).
const PlainValues kSavedValues{ { "input", 4.0f }, { "drive", 70.0f }, { "tone", -30.0f }, { "clip", 40.0f },
    { "output", 1.5f }, { "mix", 90.0f }, { "quality", 3.0f }, { "autoGain", 1.0f }, { "bypass", 0.0f } };
// The receiving rig's values before a load. Because they differ from kSavedValues, a parameter
// that was skipped shows up as its old value.
const PlainValues kPriorValues{ { "input", -3.0f }, { "drive", 55.0f }, { "tone", 20.0f }, { "clip", 10.0f },
    { "output", -2.0f }, { "mix", 80.0f }, { "quality", 1.0f }, { "autoGain", 0.0f }, { "bypass", 0.0f } };

// Absolute, in each parameter's own units: values pass through text and float conversions on the
// way, so they are not compared bit for bit.
constexpr float kValueTolerance = 1.0e-4f;

void setAll (LearnRig& rig, const PlainValues& values)
{
    for (const auto& [id, value] : values)
        rig.set (id, value);
}

// The checks do not stop at the first mismatch, so one run names every parameter that is off.
void expectValues (const LearnRig& rig, const PlainValues& values)
{
    for (const auto& [id, value] : values)
        EXPECT_NEAR (rig.get (id), value, kValueTolerance) << id;
}

// Copies the atomics into a plain array, so that all slots can be compared in one check; -1 stands
// for a slot with nothing learned.
std::array<int, KavexTorvaAudioProcessor::kNumLearnSlots> bindings (const KavexTorvaAudioProcessor& processor)
{
    std::array<int, KavexTorvaAudioProcessor::kNumLearnSlots> numbers{};

    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        numbers[(size_t) slot] = processor.midiCcForSlot[slot].load();

    return numbers;
}

juce::MemoryBlock save (KavexTorvaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void load (KavexTorvaAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The caller owns the tree. Editing it changes neither the processor nor any saved block until it
// is packed again with wrap() and loaded.
std::unique_ptr<juce::XmlElement> savedXml (KavexTorvaAudioProcessor& processor)
{
    const auto block = save (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The element still belongs to root, so the pointer is good only while root lives and keeps it.
// Null if no child has that id.
juce::XmlElement* paramElement (juce::XmlElement& root, const juce::String& id)
{
    return root.getChildByAttribute ("id", id);
}

// Assembled byte by byte, so neither the machine's byte order nor the alignment of offset matters.
// The bytes 56 43 32 21 give 0x21324356. Each byte is widened to unsigned before the shift, as a
// top byte of 0x80 or more would not fit a signed int. The caller makes sure that four bytes are
// there.
juce::uint32 littleEndianWordAt (const juce::MemoryBlock& block, size_t offset)
{
    const auto* const bytes = static_cast<const juce::uint8*> (block.getData()) + offset;
    return (juce::uint32) bytes[0] | (juce::uint32) bytes[1] << 8 | (juce::uint32) bytes[2] << 16 | (juce::uint32) bytes[3] << 24;
}

TEST (PluginState, FreshSaveHoldsNineDefaultParametersAndSixUnlearnedControllers)
{
    KavexTorvaAudioProcessor processor;
    const auto block = save (processor);

    // Eight bytes of header and one terminating zero are the least a block can hold around its
    // text. Stopping here otherwise keeps the reads below in bounds and the subtraction of 9 from
    // wrapping around.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (littleEndianWordAt (block, 0), 0x21324356u);
    const auto textLength = littleEndianWordAt (block, 4);
    ASSERT_EQ (textLength, block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], '\0');

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) textLength);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");

    // An unlearned controller is written out as -1, not left out.
    for (const auto* attribute : kControllerAttributes)
        EXPECT_EQ (xml->getStringAttribute (attribute), "-1") << attribute;

    PlainValues saved;

    for (const auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        saved[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    }

    // Both counts are needed: nine elements with a repeated id would leave fewer than nine entries
    // in the map. They come before the loop, because saved[id] adds an entry for an id that is
    // missing.
    EXPECT_EQ (xml->getNumChildElements(), 9);
    EXPECT_EQ (saved.size(), kDefaults.size());

    for (const auto& [id, value] : kDefaults)
        EXPECT_NEAR (saved[id], value, kValueTolerance) << id;
}

TEST (PluginState, RoundTripCarriesEveryParameterAndBindingToAnotherProcessor)
{
    // Every value differs from its default, so a parameter that was not carried over cannot pass
    // by chance.
    const PlainValues edges{ { "input", -6.5f }, { "drive", 77.7f }, { "tone", -42.1f }, { "clip", 55.5f },
        { "output", 3.3f }, { "mix", 61.2f }, { "quality", 2.0f }, { "autoGain", 0.0f }, { "bypass", 1.0f } };
    // All different, so swapped slots would show. 0 and 127 are the ends of the controller range,
    // and 0 must not be mistaken for unlearned.
    const std::array<int, KavexTorvaAudioProcessor::kNumLearnSlots> numbers{ 0, 1, 74, 127, 20, 64 };

    LearnRig original;
    setAll (original, edges);

    // The controller value 50 overrides each knob in the sound but not in its parameter, so the
    // save must still hold the values set above.
    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        original.learn (slot, numbers[(size_t) slot], 50);

    LearnRig copy;
    load (copy.processor, save (original.processor));

    expectValues (copy, edges);
    EXPECT_EQ (bindings (copy.processor), numbers);
}

struct ControllerAttributeCase
{
    // Becomes part of the test's name, so it has to be unique within its suite and made of
    // letters, digits or underscores.
    const char* name;
    std::optional<const char*> text; // nothing: the attribute is missing
    int loadsAs;
};

// GoogleTest finds this by argument lookup when it prints a case, so it has to stay in the
// namespace of the type. Without it a failure would show the raw bytes of the struct.
void PrintTo (const ControllerAttributeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginStateControllerAttributes : public testing::TestWithParam<ControllerAttributeCase>
{
};

// The edit is made to all six attributes at once.
TEST_P (PluginStateControllerAttributes, LoadAsAControllerNumberOrUnlearned)
{
    const auto& c = GetParam();
    KavexTorvaAudioProcessor source;
    auto xml = savedXml (source);

    for (const auto* attribute : kControllerAttributes)
    {
        if (c.text.has_value())
            xml->setAttribute (attribute, *c.text);
        else
            xml->removeAttribute (attribute);
    }

    LearnRig rig;

    // Slots start out bound to 90 to 95, none of which is an expected result, so a load that left
    // a binding alone would fail, even where -1 is expected.
    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        rig.learn (slot, 90 + slot, 64);

    load (rig.processor, wrap (*xml));

    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        EXPECT_EQ (rig.processor.midiCcForSlot[slot].load(), c.loadsAs) << kControllerAttributes[slot];
}

// Numbers outside the range are clamped at the top and unlearned below zero, while text without a
// number reads as 0, a valid controller. 4294967370 is 2^32 + 74: cut to 32 bits it would pass for
// controller 74, so 127 shows that it was not wrapped.
INSTANTIATE_TEST_SUITE_P (SavedTexts, PluginStateControllerAttributes,
    testing::Values (ControllerAttributeCase{ "Missing", std::nullopt, -1 },
        ControllerAttributeCase{ "AboveTheRange", "300", 127 },
        ControllerAttributeCase{ "Negative", "-7", -1 },
        ControllerAttributeCase{ "Lowest", "0", 0 },
        ControllerAttributeCase{ "Highest", "127", 127 },
        ControllerAttributeCase{ "LeadingSpaces", "  42", 42 },
        ControllerAttributeCase{ "NotANumber", "abc", 0 },
        ControllerAttributeCase{ "BeyondThirtyTwoBits", "4294967370", 127 },
        ControllerAttributeCase{ "MostNegativeInt", "-2147483648", -1 },
        ControllerAttributeCase{ "BeyondSixtyFourBits", "123456789012345678901234567890", 127 }),
    [] (const testing::TestParamInfo<ControllerAttributeCase>& info)
    { return std::string (info.param.name); });

// The second rig reproduces by knob what the first does by controller: 127 on drive is 100, 0 on
// tone is -100. Each learn is matched by one set and one render, as an exact comparison needs the
// same history in both.
TEST (PluginState, LoadingDisarmsAndEndsEveryOverride)
{
    LearnRig learned, knobs;

    learned.learn (1, 74, 127);
    learned.learn (2, 20, 0);
    knobs.set ("drive", 100.0f);
    knobs.render();
    knobs.set ("tone", -100.0f);
    knobs.render();
    // Arms a slot, so that the -1 expected below can only come from the load.
    learned.processor.toggleMidiLearn (3);

    load (learned.processor, save (learned.processor));
    learned.renderBlocks (2);
    // The overrides never moved the parameters, so the state just saved holds drive 30 and tone 0,
    // the defaults. The knobs go there to match.
    knobs.set ("drive", 30.0f);
    knobs.set ("tone", 0.0f);
    knobs.renderBlocks (2);

    EXPECT_EQ (learned.processor.midiLearnSlot.load(), -1);
    EXPECT_EQ (learned.processor.midiCcForSlot[1].load(), 74);
    EXPECT_EQ (learned.processor.midiCcForSlot[2].load(), 20);
    EXPECT_EQ (learned.maxDifferenceFrom (knobs), 0.0f) << "both knobs follow their parameters again";
}

struct RejectedBlockCase
{
    const char* name;
    // Gets a valid save to damage; cases that build their block from nothing ignore it.
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

void PrintTo (const RejectedBlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginStateRejectedBlocks : public testing::TestWithParam<RejectedBlockCase>
{
};

TEST_P (PluginStateRejectedBlocks, ChangeNothing)
{
    LearnRig source;
    setAll (source, kSavedValues);
    // A binding the receiving rigs do not have, so a partly applied state would show in the
    // bindings as well as in the values.
    source.learn (0, 11, 0);
    const auto block = GetParam().make (save (source.processor));

    // Two rigs with the same history; only one is handed the block.
    LearnRig loaded, untouched;

    for (auto* rig : { &loaded, &untouched })
    {
        setAll (*rig, kPriorValues);
        rig->learn (1, 74, 127);
        rig->processor.toggleMidiLearn (2);
    }

    loaded.processor.setStateInformation (block.getData(), (int) block.getSize());

    expectValues (loaded, kPriorValues);
    EXPECT_EQ (bindings (loaded.processor), bindings (untouched.processor));
    EXPECT_EQ (loaded.processor.midiLearnSlot.load(), 2);

    // The override lives only in the sound, not in the parameter values checked above, so it takes
    // a rendered block to see that it survived.
    loaded.render();
    untouched.render();
    EXPECT_EQ (loaded.maxDifferenceFrom (untouched), 0.0f) << "the drive override goes on";
}

// Copies, so the valid block stays whole. count must not exceed its size.
juce::MemoryBlock firstBytes (const juce::MemoryBlock& valid, size_t count)
{
    return { valid.getData(), count };
}

// Returns an edited copy with the word stored low byte first, the order littleEndianWordAt()
// reads: 0x21324357 at offset 0 becomes 57 43 32 21, one off in the first byte only.
juce::MemoryBlock withWordAt (const juce::MemoryBlock& valid, size_t offset, juce::uint32 word)
{
    // Throws instead of writing past the end, so a badly built case fails loudly. The last word of
    // an 8-byte block, at offset 4, still passes, as 4 + 4 is not above 8.
    if (offset + 4 > valid.getSize())
        throw std::out_of_range ("a word at " + std::to_string (offset) + " in a block of " + std::to_string (valid.getSize()));

    auto block = valid;

    for (size_t i = 0; i < 4; ++i)
        block[i + offset] = (char) ((word >> (8 * i)) & 0xff);

    return block;
}

// A correct header in front of text that is not a saved state.
juce::MemoryBlock headerAndText (const char* text)
{
    // The header counts the text without its terminating zero, but the zero is appended too: "not
    // a saved state" has length 17 and makes a block of 8 + 17 + 1 = 26 bytes.
    const auto length = std::strlen (text);
    auto block = withWordAt (juce::MemoryBlock (8, true), 0, 0x21324356u);
    block = withWordAt (block, 4, (juce::uint32) length);
    block.append (text, length + 1);
    return block;
}

// The length cases keep the whole text and change only what the header says about it: none, -1
// when read as signed, or 60 bytes, which end inside the document. The last case has the right
// root tag and a binding, so only the missing end tag can get it rejected.
INSTANTIATE_TEST_SUITE_P (Unreadable, PluginStateRejectedBlocks,
    testing::Values (RejectedBlockCase{ "Empty", [] (const auto&)
                         { return juce::MemoryBlock(); } },
        RejectedBlockCase{ "FourBytes", [] (const auto& valid)
            { return firstBytes (valid, 4); } },
        RejectedBlockCase{ "EightBytes", [] (const auto& valid)
            { return firstBytes (valid, 8); } },
        RejectedBlockCase{ "WrongMagicNumber", [] (const auto& valid)
            { return withWordAt (valid, 0, 0x21324357u); } },
        RejectedBlockCase{ "ZeroLength", [] (const auto& valid)
            { return withWordAt (valid, 4, 0u); } },
        RejectedBlockCase{ "NegativeLength", [] (const auto& valid)
            { return withWordAt (valid, 4, 0xffffffffu); } },
        RejectedBlockCase{ "CutMidDocument", [] (const auto& valid)
            { return withWordAt (valid, 4, 60u); } },
        RejectedBlockCase{ "PlainText", [] (const auto&)
            { return headerAndText ("not a saved state"); } },
        RejectedBlockCase{ "UnclosedElement", [] (const auto&)
            { return headerAndText ("<PARAMETERS midiCC_drive=\"5\">"); } }),
    [] (const testing::TestParamInfo<RejectedBlockCase>& info)
    { return std::string (info.param.name); });

struct SavedValueCase
{
    const char* name;
    const char* parameterId;
    const char* text;
    std::optional<float> loadsAs; // nothing: the parameter keeps the value it had
};

void PrintTo (const SavedValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginStateSavedValues : public testing::TestWithParam<SavedValueCase>
{
};

TEST_P (PluginStateSavedValues, LoadInRangeOrKeepTheParameterAndSoundFinite)
{
    const auto& c = GetParam();
    LearnRig source;
    setAll (source, kSavedValues);
    // Binds drive to 74, to show that one unusable value does not take the rest of the state down
    // with it.
    source.learn (1, 74, 0);
    auto xml = savedXml (source.processor);
    auto* const param = paramElement (*xml, c.parameterId);
    ASSERT_NE (param, nullptr);
    param->setAttribute ("value", c.text);

    LearnRig rig;
    setAll (rig, kPriorValues);
    load (rig.processor, wrap (*xml));

    auto expected = kSavedValues;
    // An unusable text falls back to the receiving rig's earlier value, neither the default nor
    // the value in the source.
    expected[c.parameterId] = c.loadsAs.value_or (kPriorValues.at (c.parameterId));
    expectValues (rig, expected);
    EXPECT_EQ (rig.processor.midiCcForSlot[1].load(), 74) << "the rest of the state loads";

    rig.renderBlocks (4);
    EXPECT_TRUE (rig.everySampleIsFinite());
    // Silence is finite too, so the check above would not notice a chain that had gone quiet.
    EXPECT_GT (rig.lastBlockRms(), 0.01f) << "a parameter turned NaN silences the chain";
}

// What matters is whether the text becomes a finite float. 1e30 does and is clamped to the range;
// 1e300 fits a double but not a float, whose largest value is about 3.4e38, so it is refused like
// an infinity. An exponent too large for an int has to keep its sign: the positive one overflows
// and is refused, the negative one vanishes to 0 and loads.
INSTANTIATE_TEST_SUITE_P (Texts, PluginStateSavedValues,
    testing::Values (SavedValueCase{ "NanDrive", "drive", "nan", std::nullopt },
        SavedValueCase{ "CapitalNanClip", "clip", "NaN", std::nullopt },
        SavedValueCase{ "InfInput", "input", "inf", std::nullopt },
        SavedValueCase{ "MinusInfTone", "tone", "-inf", std::nullopt },
        SavedValueCase{ "OverflowingDoubleOutput", "output", "1e999", std::nullopt },
        SavedValueCase{ "OverflowingFloatMix", "mix", "1e300", std::nullopt },
        SavedValueCase{ "InfQuality", "quality", " -inf", std::nullopt },
        SavedValueCase{ "NanAutoGain", "autoGain", "nan", std::nullopt },
        SavedValueCase{ "ExponentBeyondAnIntDrive", "drive", "1e12345678901", std::nullopt },
        SavedValueCase{ "DriveAboveTheRange", "drive", "500", 100.0f },
        SavedValueCase{ "NegativeExponentBeyondAnIntClip", "clip", "5e-000012345678901", 0.0f },
        SavedValueCase{ "TrailingTextAfterANumber", "tone", " 12.5dB", 12.5f },
        SavedValueCase{ "ToneFarBelowTheRange", "tone", "-1e30", -100.0f },
        SavedValueCase{ "InputFarAboveTheRange", "input", "1e30", 24.0f },
        SavedValueCase{ "QualityBeyondTheChoices", "quality", "7", 3.0f },
        SavedValueCase{ "MixBelowTheRange", "mix", "-5", 0.0f }),
    [] (const testing::TestParamInfo<SavedValueCase>& info)
    { return std::string (info.param.name); });

TEST (PluginState, MissingAndUnknownParametersAreHandledAsTheFrameworkDoes)
{
    LearnRig sourceRig;
    setAll (sourceRig, kSavedValues);
    auto xml = savedXml (sourceRig.processor);
    xml->removeChildElement (paramElement (*xml, "drive"), true);
    paramElement (*xml, "tone")->removeAttribute ("value");
    // An id that no parameter has, with a value that would be refused anyway: it must not disturb
    // the others.
    auto* const unknown = xml->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "unknown");
    unknown->setAttribute ("value", "nan");

    LearnRig rig;
    // Three different outcomes can be told apart for drive: 55 if it were left alone, 70 if it
    // came from the source, 30 for the default.
    setAll (rig, kPriorValues);
    load (rig.processor, wrap (*xml));

    auto expected = kSavedValues;
    // Without an element, or in one without a value, the parameter takes its default.
    expected["drive"] = kDefaults.at ("drive");
    expected["tone"] = kDefaults.at ("tone");
    expectValues (rig, expected);
}

// The editor's zoom travels with the session; a session without one leaves the editor to the
// user's default, also after a session that had one.
TEST (PluginState, TheEditorsZoomTravelsWithTheSessionAndOnlyWhenOneWasChosen)
{
    // Gives "" when the attribute is missing. The block must hold a readable state, as the tree is
    // used without a null check. The text is returned by value, copied before the temporary tree
    // is destroyed.
    const auto zoomIn = [] (const juce::MemoryBlock& block)
    { return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->getStringAttribute ("editorZoom"); };

    KavexTorvaAudioProcessor first;
    const auto withoutZoom = save (first);
    EXPECT_EQ (zoomIn (withoutZoom), "");

    first.editorZoomPercent.store (150);
    const auto withZoom = save (first);
    EXPECT_EQ (zoomIn (withZoom), "150");

    KavexTorvaAudioProcessor second;
    second.setStateInformation (withZoom.getData(), (int) withZoom.getSize());
    EXPECT_EQ (second.editorZoomPercent.load(), 150);

    second.setStateInformation (withoutZoom.getData(), (int) withoutZoom.getSize());
    // 0 stands for no zoom chosen, and a save then leaves the attribute out.
    EXPECT_EQ (second.editorZoomPercent.load(), 0);
    EXPECT_EQ (zoomIn (save (second)), "") << "the earlier session's zoom lingers in no later save";

    // A zoom that is no number is none, and is not written back.
    auto xml = juce::AudioProcessor::getXmlFromBinary (withZoom.getData(), (int) withZoom.getSize());
    // Starts from the save with 150, so the zoom's text is the only thing changed.
    xml->setAttribute ("editorZoom", "large");
    juce::MemoryBlock garbled;
    juce::AudioProcessor::copyXmlToBinary (*xml, garbled);
    second.setStateInformation (garbled.getData(), (int) garbled.getSize());
    EXPECT_EQ (second.editorZoomPercent.load(), 0);
    EXPECT_EQ (zoomIn (save (second)), "");
}
} // namespace
