#include "UserSettings.h"

#include "../json/BoundedJson.h"
#include "UserPresetBank.h"
#include "WholeFile.h"

#include <cmath>
#include <string>

namespace
{
using kavex::Json;

// Two keys and room for whatever a later version adds; nothing near this is a settings file.
constexpr kavex::JsonLimits kSettingsFileLimits{ 64 * 1024, 16 };

// The file's object; an empty one when the file is missing or not a JSON object, so that a
// change starts afresh rather than failing for good.
Json readSettings (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) kSettingsFileLimits.maxBytes)
        return Json::object();

    const auto text = file.loadFileAsString().toStdString();

    if (auto parsed = kavex::parseJsonBounded (text, kSettingsFileLimits); parsed && parsed->is_object())
        return std::move (*parsed);

    return Json::object();
}

bool writeSettings (const juce::File& file, const Json& settings)
{
    const auto text = settings.dump (2) + "\n";

    // Ignored: if the folder cannot be made, the write below fails and says so.
    file.getParentDirectory().createDirectory();

    // Complete in a hidden sibling first, then moved over the old file in one step.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    return kavex::writeWholeFile (temporary.getFile(), text) && temporary.overwriteTargetFileWithTemporary();
}

template <typename Value>
bool changeSetting (const juce::File& file, const char* key, Value value)
{
    auto settings = readSettings (file);
    settings[key] = value;
    return writeSettings (file, settings);
}
} // namespace

UserSettings::UserSettings (const juce::File& fileToUse)
    : fileOverride (fileToUse)
{
}

juce::File UserSettings::getDefaultFile()
{
    return UserPresetBank::getDefaultFile().getSiblingFile ("settings.json");
}

juce::File UserSettings::getFile() const
{
    return fileOverride == juce::File() ? getDefaultFile() : fileOverride;
}

std::optional<int> UserSettings::getDefaultZoomPercent() const
{
    const auto settings = readSettings (getFile());
    const auto found = settings.find (kDefaultZoomKey);

    if (found == settings.end() || ! found->is_number())
        return std::nullopt;

    const auto percent = found->get<double>();

    // A whole number of a sensible size only: anything else is not a zoom this program wrote.
    if (! std::isfinite (percent) || ! juce::exactlyEqual (percent, std::floor (percent)) || percent < 1.0 || percent > 10000.0)
        return std::nullopt;

    return (int) percent;
}

bool UserSettings::setDefaultZoomPercent (int percent)
{
    return changeSetting (getFile(), kDefaultZoomKey, percent);
}

bool UserSettings::isUpdateCheckEnabled() const
{
    const auto settings = readSettings (getFile());
    const auto found = settings.find (kCheckForUpdatesKey);

    // Only an explicit false turns the check off; anything else leaves the product's default.
    return found == settings.end() || ! found->is_boolean() || found->get<bool>();
}

bool UserSettings::setUpdateCheckEnabled (bool enabled)
{
    return changeSetting (getFile(), kCheckForUpdatesKey, enabled);
}
