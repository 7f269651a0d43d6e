#pragma once

#include "../Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string_view>

// The editor's component ids, by which the look and feel chooses its drawing and the tests
// find the controls. Knob and learn-button ids are in learn-slot order.
namespace kavex::ids
{
inline constexpr const char* kSettingsButton = "settings-button";
inline constexpr const char* kBypassButton = "bypass-button";
inline constexpr const char* kQualityBox = "quality-box";
inline constexpr const char* kPresetBox = "preset-box";
inline constexpr const char* kPresetBar = "preset-bar";
inline constexpr const char* kPresetPrevious = "preset-previous";
inline constexpr const char* kPresetNext = "preset-next";
// A button property: the bypass is engaged, by the button or by the host; drawn lit.
inline const juce::Identifier kEngagedProperty{ "engaged" };
inline constexpr const char* kZoomBox = "zoom-box";
inline constexpr const char* kUpdateCheckToggle = "update-check-toggle";

inline constexpr const char* kInputKnob = "knob-input";
inline constexpr const char* kDriveKnob = "knob-drive";
inline constexpr const char* kToneKnob = "knob-tone";
inline constexpr const char* kClipKnob = "knob-clip";
inline constexpr const char* kOutputKnob = "knob-output";
inline constexpr const char* kMixKnob = "knob-mix";

inline constexpr std::array<const char*, kavex::params::kNumLearnSlots> kKnobs{ kInputKnob, kDriveKnob, kToneKnob, kClipKnob, kOutputKnob, kMixKnob };

inline constexpr const char* kLearnButtonPrefix = "midi-learn-button-";
inline constexpr std::array<const char*, kavex::params::kNumLearnSlots> kLearnButtons{ "midi-learn-button-input", "midi-learn-button-drive",
    "midi-learn-button-tone", "midi-learn-button-clip", "midi-learn-button-output", "midi-learn-button-mix" };

// The look and feel recognises a learn button by its prefix.
constexpr bool learnButtonsCarryThePrefix() noexcept
{
    for (const std::string_view id : kLearnButtons)
        if (id.substr (0, std::string_view (kLearnButtonPrefix).size()) != kLearnButtonPrefix)
            return false;

    return true;
}

static_assert (learnButtonsCarryThePrefix());
} // namespace kavex::ids
