#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The user's own choices that belong to no session: the editor's default zoom and whether
// the editor may ask the update service. Kept in "settings.json" beside the user presets.
// Every read goes to the file and every change re-reads it first and writes it whole, so
// that several open instances share one set of choices and keep each other's. Message
// thread only.
class UserSettings
{
public:
    // The settings of the product's own file, getDefaultFile().
    UserSettings() = default;

    // Settings kept in another file, so that tests never touch the user's folder.
    explicit UserSettings (const juce::File& fileToUse);

    // "settings.json" in the folder of the user preset file.
    static juce::File getDefaultFile();
    juce::File getFile() const;

    // The zoom in percent the user picked last, if the file holds a whole number.
    std::optional<int> getDefaultZoomPercent() const;
    bool setDefaultZoomPercent (int percent);

    // On unless the user turned it off.
    bool isUpdateCheckEnabled() const;
    bool setUpdateCheckEnabled (bool enabled);

    static constexpr auto kDefaultZoomKey = "defaultZoom";
    static constexpr auto kCheckForUpdatesKey = "checkForUpdates";

private:
    juce::File fileOverride;
};
