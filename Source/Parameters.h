#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <optional>

// The parameter set in one place: ids in host order, the layout with its value texts, and
// the knobs that can learn a MIDI controller with the state attribute of each.
namespace kavex::params
{
inline constexpr const char* kInput = "input";
inline constexpr const char* kDrive = "drive";
inline constexpr const char* kTone = "tone";
inline constexpr const char* kClip = "clip";
inline constexpr const char* kOutput = "output";
inline constexpr const char* kMix = "mix";
inline constexpr const char* kQuality = "quality";
inline constexpr const char* kAutoGain = "autoGain";
inline constexpr const char* kBypass = "bypass";

// In the order the host sees them.
inline constexpr std::array<const char*, 9> kIds{ kInput, kDrive, kTone, kClip, kOutput, kMix, kQuality, kAutoGain, kBypass };

// The six continuous controls, in plain units (dB, percent, signed percent).
struct FloatParameterSpec
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* unit; // what its value text ends with, and what a typed value may end with
};

inline constexpr FloatParameterSpec kInputSpec{ kInput, "Input", -24.0f, 24.0f, 0.0f, "dB" };
inline constexpr FloatParameterSpec kDriveSpec{ kDrive, "Drive", 0.0f, 100.0f, 30.0f, "%" };
inline constexpr FloatParameterSpec kToneSpec{ kTone, "Tone", -100.0f, 100.0f, 0.0f, "%" };
inline constexpr FloatParameterSpec kClipSpec{ kClip, "Clip", 0.0f, 100.0f, 20.0f, "%" };
inline constexpr FloatParameterSpec kOutputSpec{ kOutput, "Output", -24.0f, 24.0f, 0.0f, "dB" };
inline constexpr FloatParameterSpec kMixSpec{ kMix, "Mix", 0.0f, 100.0f, 100.0f, "%" };

inline constexpr std::array<const FloatParameterSpec*, 6> kFloatParameters{ &kInputSpec, &kDriveSpec, &kToneSpec, &kClipSpec, &kOutputSpec, &kMixSpec };

// A value typed in the parameter's units: a plain decimal number ("-6", "+3.5", ".5", "2,5"),
// with or without the unit after it ("-6 dB", "-6db", "50 %"), clamped to the range. Nothing
// for text that is not such a number ("abc", "6 dBx", "1e3", "nan").
std::optional<float> valueFromText (const FloatParameterSpec&, const juce::String& text);

// The range, default and unit of a continuous parameter by its id, or null.
const FloatParameterSpec* findFloatParameter (const juce::String& parameterId) noexcept;

inline constexpr int kNumQualityChoices = 4;
inline constexpr int kDefaultQualityChoice = 0;

// A value from outside (a preset file, a host) made usable: NaN means nothing, so it takes
// the default; an infinity takes the end of the range it points to. Finite values are
// left as they are.
inline float finiteOrDefault (const FloatParameterSpec& param, float value) noexcept
{
    if (std::isnan (value))
        return param.defaultValue;

    if (std::isinf (value))
        return value > 0.0f ? param.maximum : param.minimum;

    return value;
}

struct LearnSlot
{
    const char* parameterId;
    const char* stateAttribute; // the root attribute holding the learned controller number
};

inline constexpr int kNumLearnSlots = 6;

// Slot i is knob i in the processor's arrays, the saved state and the editor's buttons.
inline constexpr std::array<LearnSlot, kNumLearnSlots> kLearnSlots{ { { kInput, "midiCC_input" },
    { kDrive, "midiCC_drive" },
    { kTone, "midiCC_tone" },
    { kClip, "midiCC_clip" },
    { kOutput, "midiCC_output" },
    { kMix, "midiCC_mix" } } };

enum LearnSlotIndex
{
    kInputSlot,
    kDriveSlot,
    kToneSlot,
    kClipSlot,
    kOutputSlot,
    kMixSlot
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace kavex::params
