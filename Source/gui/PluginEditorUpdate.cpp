/*
 * Stores the answer of the version check in updateAvailable and latestVersion, from which the
 * badge is painted and clicked. While the settings are open the badge is neither drawn nor
 * clickable, but the answer is kept for when they close.
 */
#include "PluginEditor.h"

#include "../update/UpdateCheck.h"
#include "AssetLoaders.h"

// The update notice: one check per editor, whose answer shows the badge.
void KavexTorvaAudioProcessorEditor::beginUpdateCheck()
{
    kavex::update::launchCheck (kavex::update::getServiceBaseUrls(), *this, [this] (const kavex::update::CheckResult& result)
        {
            updateAvailable = result.available;
            latestVersion = result.version;
            repaint(); });
}

bool KavexTorvaAudioProcessorEditor::handleUpdateBadgeClick (juce::Point<int> position)
{
    // The same conditions and area as in paintUpdateBadge(), so a badge that is not shown takes no
    // clicks. The area follows the content's width, since position is in the content's unscaled
    // coordinates.
    if (! updateAvailable || settingsOpen || ! kavex::update::getBadgeArea (content.getWidth()).contains (position))
        return false;

    kavex::update::openDownloadPage();
    return true;
}

void KavexTorvaAudioProcessorEditor::paintUpdateBadge (juce::Graphics& g)
{
    if (! updateAvailable || settingsOpen)
        return;

    const auto badge = kavex::update::getBadgeArea (content.getWidth());
    const auto area = badge.toFloat();
    constexpr float kCornerSize = 6.0f;

    g.setColour (juce::Colour (0xebcc7a2f));
    g.fillRoundedRectangle (area, kCornerSize);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (area, kCornerSize, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (kavex::makeBodyMonoFont (10.0f, juce::Font::bold, 0.01f));
    g.drawFittedText (kavex::update::getBadgeText (latestVersion), badge, juce::Justification::centred, 1);
}
