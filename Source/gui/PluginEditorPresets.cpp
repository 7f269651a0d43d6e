#include "PluginEditor.h"

#include "../presets/PresetMenu.h"
#include "../presets/SavePresetDialog.h"

// The preset display, its menu and the save dialog. The logic lives in presets/; these
// members hold the editor's state and hand results back to it safely.
void KavexTorvaAudioProcessorEditor::syncPresetSelectionFromCurrentState()
{
    if (customPresetForced)
    {
        syncPresetGroupFromPresetId (kavex::kCustomPresetId);
        return;
    }

    if (const auto presetId = kavex::recognisePresetId (audioProcessor.valueTreeState, userPresetBank))
        syncPresetGroupFromPresetId (*presetId);
}

void KavexTorvaAudioProcessorEditor::syncPresetGroupFromPresetId (int presetId)
{
    currentPresetId = presetId;

    // Called on every 33 ms refresh: the box repaints only when its text really changes.
    if (const auto text = kavex::presetTextForId (presetId, userPresetBank); text.has_value() && presetBox.getText() != *text)
        presetBox.setText (*text, juce::dontSendNotification);
}

void KavexTorvaAudioProcessorEditor::applyPresetSnapshot (const TorvaPresetSnapshot& snapshot)
{
    kavex::applyPresetSnapshot (audioProcessor.valueTreeState, snapshot);
}

bool KavexTorvaAudioProcessorEditor::handlePresetBoxClick (juce::Point<int> position)
{
    if (settingsOpen || ! presetBox.getBounds().contains (position))
        return false;

    // A menu without a look and feel of its own draws with the global default one.
    auto menu = kavex::createPresetMenu (userPresetBank);
    menu.setLookAndFeel (&editorLookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetBox),
        [safeThis = juce::Component::SafePointer<KavexTorvaAudioProcessorEditor> (this)] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handlePresetMenuResult (result);
        });
    return true;
}

void KavexTorvaAudioProcessorEditor::handlePresetMenuResult (int result)
{
    if (result == 0)
        return;

    if (result == kavex::kCustomPresetId)
    {
        customPresetForced = true;
        syncPresetGroupFromPresetId (kavex::kCustomPresetId);
        return;
    }

    if (result == kavex::kSaveCurrentPresetCommandId)
    {
        // After the menu has gone, so the dialog takes the focus it leaves.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<KavexTorvaAudioProcessorEditor> (this)]
            {
                if (safeThis != nullptr)
                    safeThis->showSaveUserPresetDialog(); });
        return;
    }

    customPresetForced = false;
    currentPresetId = result;

    if (const auto snapshot = kavex::findPresetSnapshot (result, userPresetBank))
        applyPresetSnapshot (*snapshot);

    syncPresetGroupFromPresetId (result);
}

void KavexTorvaAudioProcessorEditor::showSaveUserPresetDialog()
{
    kavex::showSavePresetDialog (editorLookAndFeel,
        [safeThis = juce::Component::SafePointer<KavexTorvaAudioProcessorEditor> (this)] (int result, const juce::String& groupText, const juce::String& nameText)
        {
            if (safeThis == nullptr)
                return;

            auto& editor = *safeThis;
            const auto saved = kavex::saveFromDialogResult (result, groupText, nameText, editor.userPresetBank, editor.audioProcessor.valueTreeState, editor.editorLookAndFeel);

            if (! saved.reachedBank)
                return;

            // A user id now names the entry at its index of the rebuilt list.
            editor.syncPresetGroupFromPresetId (editor.currentPresetId);

            if (saved.savedPresetId.has_value())
                editor.syncPresetGroupFromPresetId (*saved.savedPresetId);

            editor.customPresetForced = false;
        });
}
