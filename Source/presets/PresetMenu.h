#pragma once

#include "UserPresetBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// The preset browser's logic, kept apart from the editor so that it can be driven with a
// bare processor: the menu, the ids it returns, the text shown for an id, recognising the
// live parameters as a preset and applying one. Message thread only.
namespace kavex
{
// Ids shared by the menu items, the shown preset and the editor's currentPresetId.
inline constexpr int kSaveCurrentPresetCommandId = 996;
inline constexpr int kCustomPresetId = 999;
inline constexpr int kFirstUserPresetId = 10000;

inline constexpr const char* kCustomPresetText = "CUSTOM PRESET";
inline constexpr const char* kSaveCurrentPresetText = "Save current as...";

// How far each live value may lie from a preset's value, in the parameter's own units,
// and still count as that preset. Compared in single precision.
inline constexpr float kPresetMatchTolerance = 0.11f;

// Menu commands beyond the preset ids: rename or delete the user preset at flat index i.
inline constexpr int kRenameUserPresetCommandBase = 1000000;
inline constexpr int kDeleteUserPresetCommandBase = 2000000;

// The nine factory groups, then one submenu per user group, then the two commands. The
// preset of currentPresetId is ticked, and so is the submenu holding it. With
// withManageCommands and a non-empty bank, "Rename user preset" and "Delete user preset"
// submenus listing every user preset follow "Save current as...".
juce::PopupMenu createPresetMenu (const UserPresetBank& bank, int currentPresetId = 0, bool withManageCommands = false);

// Every preset id in the menu's order: the factory presets group by group, then the user
// presets of each user group name in its first place.
std::vector<int> presetIdsInMenuOrder (const UserPresetBank& bank);

// The parameters' own plain values (not what a learned controller imposes on the audio
// path), quality rounded and clamped to a choice; a missing parameter contributes 0.
TorvaPresetSnapshot captureCurrentSnapshot (const juce::AudioProcessorValueTreeState& state);

// True when each of the six values lies within the tolerance of the live one and the
// clamped qualities agree; a NaN never matches.
bool presetMatches (const TorvaPresetSnapshot& preset, const TorvaPresetSnapshot& live) noexcept;

// The id of the first preset the live parameters match, factory rows first and then the
// user bank's flat list, or kCustomPresetId; nothing when a parameter is missing.
std::optional<int> recognisePresetId (const juce::AudioProcessorValueTreeState& state, const UserPresetBank& bank);

// What choosing an id applies: a user entry as stored, a factory row with its quality
// clamped; nothing for a command, an unknown id or a user id beyond the flat list.
std::optional<TorvaPresetSnapshot> findPresetSnapshot (int presetId, const UserPresetBank& bank);

// The preset box text for an id, or nothing when the box should keep its text.
std::optional<juce::String> presetTextForId (int presetId, const UserPresetBank& bank);

// Writes the seven values with setValueNotifyingHost, outside any change gesture. Values
// beyond a range land on its end, a NaN takes the parameter's default; auto gain and
// bypass are left alone.
void applyPresetSnapshot (juce::AudioProcessorValueTreeState& state, const TorvaPresetSnapshot& snapshot);
} // namespace kavex
