#include "PluginEditor.h"

// The preset display. Until the browser is in place the box names no preset and a click
// on it opens nothing.
void KavexTorvaAudioProcessorEditor::syncPresetSelectionFromCurrentState()
{
    syncPresetGroupFromPresetId (999);
}

void KavexTorvaAudioProcessorEditor::syncPresetGroupFromPresetId (int presetId)
{
    currentPresetId = presetId;

    if (presetId == 999)
        presetBox.setText ("CUSTOM PRESET", juce::dontSendNotification);
}

void KavexTorvaAudioProcessorEditor::applyPresetSnapshot (const TorvaPresetSnapshot&)
{
}

void KavexTorvaAudioProcessorEditor::showSaveUserPresetDialog()
{
}

void KavexTorvaAudioProcessorEditor::handlePresetBoxClick (juce::Point<int>)
{
}
