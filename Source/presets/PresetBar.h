#pragma once

#include "UserPresetBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace kavex
{
// The preset display with its previous and next buttons and its menu: it names the preset
// the parameters match, applies what is chosen or stepped to, and saves, renames and
// deletes the user's presets, each change read from the file again and written back whole,
// since another open instance may have saved in between. Message thread only.
class PresetBar : public juce::Component
{
public:
    // lookAndFeel draws the menu and the dialogs, and must outlive them (see
    // dismissSavePresetWindows).
    PresetBar (juce::AudioProcessorValueTreeState&, juce::LookAndFeel& lookAndFeel);

    void resized() override;
    // A click anywhere on the box opens the menu; the box itself takes no clicks.
    void mouseDown (const juce::MouseEvent&) override;

    // Recognises the current preset from the live parameters (on every refresh of the editor).
    void refresh();

    juce::PopupMenu createMenu() const;
    void showMenu();
    // What a menu result does once the menu has closed: 0 nothing, 996 the save dialog,
    // 999 "CUSTOM PRESET", a rename or delete command its dialog, any other id that preset.
    void handleMenuResult (int result);

    // Every preset id in the menu's order: the factory presets, then the user presets.
    std::vector<int> menuOrder() const;
    // Applies the next (+1) or previous (-1) preset of the menu's order from the one shown,
    // wrapping; from "CUSTOM PRESET" the first or the last.
    void step (int direction);

    // The dialogs' flows, each opening its window and returning at once.
    void showSaveDialog();
    void askToRename (std::size_t flatIndex);
    void askToDelete (std::size_t flatIndex);

    // The changes themselves, on the bank as the file holds it now; false when the preset
    // is no longer there (or, for a rename, the new names are taken) and nothing changed.
    bool renameUserPreset (const juce::String& groupName, const juce::String& presetName, const juce::String& newGroupText, const juce::String& newNameText);
    bool deleteUserPreset (const juce::String& groupName, const juce::String& presetName);
    // Saves the live values under those names, asking first when a preset has them already.
    void saveUserPreset (const juce::String& groupText, const juce::String& nameText);

    int getCurrentPresetId() const noexcept { return currentPresetId; }
    juce::ComboBox& getBox() noexcept { return presetBox; }
    juce::Button& getPreviousButton() noexcept { return previousButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    const UserPresetBank& getBank() const noexcept { return bank; }

    static constexpr int kBarWidth = 262, kBoxWidth = 208;

private:
    void showPresetId (int presetId);
    void apply (int presetId);
    void storeSaved (const juce::String& groupName, const juce::String& presetName);

    juce::AudioProcessorValueTreeState& state;
    juce::LookAndFeel& lookAndFeel;

    juce::ComboBox presetBox;
    juce::TextButton previousButton{ "<" }, nextButton{ ">" };

    UserPresetBank bank;
    int currentPresetId;
    // The user chose "CUSTOM PRESET": recognition waits until a preset is chosen or saved.
    bool customPresetForced = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace kavex
