#pragma once

#include "UserPresetBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// "Save current as...": the dialog that asks for a group and a name, the save itself and
// the message shown when a save did not keep the preset. Message thread only.
namespace kavex
{
inline constexpr const char* kSavePresetDialogTitle = "Save preset";
inline constexpr const char* kSavePresetDialogMessage = "Choose a group and preset name.";
inline constexpr const char* kGroupFieldName = "group";
inline constexpr const char* kNameFieldName = "name";
inline constexpr const char* kDefaultUserGroupName = "General";

// What a confirmed save did.
struct UserPresetSaveResult
{
    // False when the trimmed name was empty: nothing was stored or written.
    bool reachedBank = false;
    // The id of the preset under the saved names, when the bank holds it now.
    std::optional<int> savedPresetId;
    // Whether the file now holds the whole bank.
    bool written = false;
    juce::String groupName, presetName;
};

// Trims both texts (an empty group becomes "General"), reads the bank's file again (another
// instance may have saved since), captures the parameters as they are now, stores the
// preset in the bank, replacing one of the same group and name, and rewrites the bank's
// file, also when a full bank refused the preset.
UserPresetSaveResult saveCurrentAsUserPreset (UserPresetBank& bank,
    const juce::AudioProcessorValueTreeState& state,
    const juce::String& groupText,
    const juce::String& nameText);

// What the dialog's owner does with its result: nothing for Cancel, otherwise the save
// above, followed by a message box when the save did not keep the preset.
UserPresetSaveResult saveFromDialogResult (int dialogResult,
    const juce::String& groupText,
    const juce::String& nameText,
    UserPresetBank& bank,
    const juce::AudioProcessorValueTreeState& state,
    juce::LookAndFeel& lookAndFeel);

// The trimmed group and name a save would store, the group "General" when empty; nothing
// when the name is empty.
std::optional<std::pair<juce::String, juce::String>> presetNamesFromDialog (const juce::String& groupText, const juce::String& nameText);

// The text telling the user that a save did not keep the preset; empty when it did.
juce::String describeSaveProblem (const UserPresetSaveResult& result, const juce::File& bankFile);

// The dialog, ready to be shown: "group" starting at "General", "name" empty, OK on
// Return, Cancel on Escape, in the product's colours and drawn by lookAndFeel.
std::unique_ptr<juce::AlertWindow> createSavePresetDialog (juce::LookAndFeel& lookAndFeel);

// Shows the dialog modally and returns at once. When it closes, onResult gets its result
// (1 OK, 0 otherwise) and the raw texts of its two fields; the dialog is deleted after.
using SavePresetDialogCallback = std::function<void (int result, const juce::String& groupText, const juce::String& nameText)>;
void showSavePresetDialog (juce::LookAndFeel& lookAndFeel, SavePresetDialogCallback onResult);

// A short message box in the dialog's style with a single OK, returning at once.
void showSavePresetProblem (juce::LookAndFeel& lookAndFeel, const juce::String& message);

// A question in the dialog's style, titled title, with confirmText (on Return) and
// "Cancel" (on Escape); onConfirm runs only when confirmed. Returns at once.
void askToConfirmPresetChange (juce::LookAndFeel& lookAndFeel, const juce::String& title, const juce::String& message,
    const juce::String& confirmText, std::function<void()> onConfirm);

inline constexpr const char* kRenamePresetDialogTitle = "Rename preset";

// The rename dialog: "group" and "name" starting at the preset's own, OK and Cancel; the
// callback gets the result (1 OK, 0 otherwise) and the two raw texts.
void showRenamePresetDialog (juce::LookAndFeel& lookAndFeel, const juce::String& groupName, const juce::String& presetName,
    SavePresetDialogCallback onResult);
// Closes, as if cancelled, every dialog and message box of this file still drawn by
// lookAndFeel, and lets go of it: for an owner of lookAndFeel that is going away.
void dismissSavePresetWindows (juce::LookAndFeel& lookAndFeel);
} // namespace kavex
