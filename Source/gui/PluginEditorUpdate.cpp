#include "PluginEditor.h"

// The update notice. No check is made yet, so the badge never shows and takes no click.
void KavexTorvaAudioProcessorEditor::beginUpdateCheck()
{
}

bool KavexTorvaAudioProcessorEditor::handleUpdateBadgeClick (juce::Point<int>)
{
    return false;
}

void KavexTorvaAudioProcessorEditor::paintUpdateBadge (juce::Graphics&)
{
    // Drawn over the children so that no control covers it; only the main view shows it.
    if (! updateAvailable || settingsOpen)
        return;
}
