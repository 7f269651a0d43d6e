#include "UserPresetBank.h"

#include "../json/BoundedJson.h"
#include "WholeFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace
{
using kavex::Json;
using kavex::toVar;

// A bank needs five levels of nesting and a few tens of kilobytes; anything far beyond
// either is not a bank a person made.
constexpr kavex::JsonLimits kBankFileLimits{ 16 * 1024 * 1024, 64 };

// What an existing bank file holds. An unusable file still holds the user's data in a
// form we cannot read, so a save must not destroy it.
struct BankFileContent
{
    enum class Kind
    {
        nothing,
        unusable,
        usable
    };

    Kind kind = Kind::nothing;
    Json groups; // the "groups" array when usable
};

// A name typed in a Latin-1 editor ("Se\xf1or") is not UTF-8, which the parser rejects;
// such a file is read again with every byte taken as its Latin-1 character.
std::string latin1ToUtf8 (std::string_view bytes)
{
    std::string utf8;
    utf8.reserve (bytes.size() * 2);

    for (const auto c : bytes)
    {
        const auto byte = (unsigned char) c;

        if (byte < 0x80)
        {
            utf8 += c;
        }
        else
        {
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }

    return utf8;
}

std::optional<Json> parseBankText (std::string_view text)
{
    if (auto parsed = kavex::parseJsonBounded (text, kBankFileLimits))
        return parsed;

    if (std::none_of (text.begin(), text.end(), [] (char c)
            { return (unsigned char) c >= 0x80; }))
        return std::nullopt;

    return kavex::parseJsonBounded (latin1ToUtf8 (text), kBankFileLimits);
}

// The file's bytes as text for the parser: UTF-16 with a byte-order mark is converted to
// UTF-8, a UTF-8 mark is dropped, and the text ends at a NUL byte as everywhere in the
// framework.
std::string readFileText (const juce::File& file)
{
    juce::MemoryBlock block;

    if (file.getSize() > (juce::int64) kBankFileLimits.maxBytes || ! file.loadFileAsData (block) || block.isEmpty())
        return {};

    const auto* bytes = static_cast<const char*> (block.getData());
    auto size = block.getSize();
    const auto startsWith = [&] (std::string_view mark)
    { return std::string_view (bytes, size).substr (0, mark.size()) == mark; };

    if (startsWith ("\xff\xfe") || startsWith ("\xfe\xff"))
        return juce::String::createStringFromData (bytes, (int) size).toStdString();

    if (startsWith ("\xef\xbb\xbf"))
    {
        bytes += 3;
        size -= 3;
    }

    return { bytes, (size_t) (std::find (bytes, bytes + size, '\0') - bytes) };
}

BankFileContent readBankFile (const juce::File& file)
{
    using Kind = BankFileContent::Kind;

    if (! file.existsAsFile())
        return {};

    const auto text = readFileText (file);

    // Bytes that give no text (no read permission, a leading NUL) are not an empty file.
    if (text.empty())
        return { file.getSize() > 0 ? Kind::unusable : Kind::nothing, {} };

    auto root = parseBankText (text);

    if (! root.has_value() || ! root->is_object() || ! root->contains ("groups") || ! (*root)["groups"].is_array())
        return { Kind::unusable, {} };

    return { Kind::usable, std::move ((*root)["groups"]) };
}

std::vector<UserPresetBank::NamedPreset> readPresets (const Json& presetsJson)
{
    std::vector<UserPresetBank::NamedPreset> presets;

    if (! presetsJson.is_array())
        return presets;

    for (const auto& presetJson : presetsJson)
    {
        if (! presetJson.is_object() || ! presetJson.contains ("name"))
            continue;

        juce::DynamicObject object;

        for (const auto& [key, value] : presetJson.items())
            if (value.is_primitive())
                object.setProperty (juce::String::fromUTF8 (key.data(), (int) key.size()), toVar (value));

        UserPresetBank::NamedPreset preset{ toVar (presetJson["name"]).toString(), {} };

        if (UserPresetBank::readSnapshotFromObject (object, preset.snapshot))
            presets.push_back (std::move (preset));
    }

    return presets;
}

// The ordered document keeps the keys in the order they are set here.
std::string bankToText (const std::vector<UserPresetBank::Group>& groups)
{
    auto groupsJson = Json::array();

    for (const auto& group : groups)
    {
        auto presetsJson = Json::array();

        for (const auto& preset : group.presets)
        {
            auto presetJson = Json::object();
            presetJson["name"] = preset.name.toStdString();

            for (const auto& field : kSnapshotFloatFields)
                presetJson[field.jsonKey] = (double) (preset.snapshot.*field.member);

            presetJson[kQualityChoiceKey] = preset.snapshot.qualityChoice;
            presetsJson.push_back (std::move (presetJson));
        }

        groupsJson.push_back ({ { "name", group.name.toStdString() }, { "presets", std::move (presetsJson) } });
    }

    const Json root{ { "version", 1 }, { "groups", std::move (groupsJson) } };
    return root.dump (-1, ' ', false, Json::error_handler_t::replace);
}

// e.g. "user_presets.unreadable-20261220-063512.json", with "-2", "-3"... when a backup of
// that second exists already.
juce::File getUnreadableBackupFile (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto extension = file.getFileExtension();

    auto backup = file.getSiblingFile (stem + extension);

    for (int counter = 2; backup.exists(); ++counter)
        backup = file.getSiblingFile (stem + "-" + juce::String (counter) + extension);

    return backup;
}
} // namespace

UserPresetBank::UserPresetBank (const juce::File& fileToUse)
    : fileOverride (fileToUse)
{
}

juce::File UserPresetBank::getDefaultFile()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Kavex Audio")
                            .getChildFile ("kavex-torva");
    folder.createDirectory();
    return folder.getChildFile ("user_presets.json");
}

juce::File UserPresetBank::getFile() const
{
    return fileOverride == juce::File() ? getDefaultFile() : fileOverride;
}

void UserPresetBank::loadFromDefaultFile()
{
    const auto content = readBankFile (getFile());

    if (content.kind != BankFileContent::Kind::usable)
        return;

    std::vector<Group> loaded;

    for (const auto& groupJson : content.groups)
    {
        if (! groupJson.is_object() || ! groupJson.contains ("name") || ! groupJson.contains ("presets"))
            continue;

        Group group{ toVar (groupJson["name"]).toString(), readPresets (groupJson["presets"]) };

        if (group.name.isNotEmpty() && ! group.presets.empty())
            loaded.push_back (std::move (group));
    }

    groups = std::move (loaded);
    rebuildFlat();
}

void UserPresetBank::rebuildFlat()
{
    flat.clear();

    for (const auto& group : groups)
        for (const auto& preset : group.presets)
            flat.push_back ({ group.name, preset.name, preset.snapshot });
}

std::vector<UserPresetBank::GroupForMenu> UserPresetBank::getGroupsForMenu() const
{
    std::vector<GroupForMenu> result;
    result.reserve (groups.size());

    for (const auto& group : groups)
    {
        GroupForMenu entry{ group.name, {} };

        for (const auto& preset : group.presets)
            entry.presetNames.add (preset.name);

        result.push_back (std::move (entry));
    }

    return result;
}

void UserPresetBank::addOrReplace (const juce::String& groupName, const juce::String& presetName, const TorvaPresetSnapshot& snapshot)
{
    const auto group = std::find_if (groups.begin(), groups.end(), [&] (const Group& g)
        { return g.name == groupName; });

    if (group != groups.end())
    {
        const auto preset = std::find_if (group->presets.begin(), group->presets.end(), [&] (const NamedPreset& p)
            { return p.name == presetName; });

        if (preset != group->presets.end())
        {
            preset->snapshot = snapshot;
            rebuildFlat();
            return;
        }
    }

    if (flat.size() > kMaxFlatSizeAcceptingNewPresets)
        return;

    if (group != groups.end())
        group->presets.push_back ({ presetName, snapshot });
    else
        groups.push_back ({ groupName, { { presetName, snapshot } } });

    rebuildFlat();
}

std::optional<std::size_t> UserPresetBank::findFlatIndex (const juce::String& groupName, const juce::String& presetName) const
{
    for (std::size_t i = 0; i < flat.size(); ++i)
        if (flat[i].groupName == groupName && flat[i].presetName == presetName)
            return i;

    return std::nullopt;
}

namespace
{
// The group and the position of the first preset of those names.
std::optional<std::pair<std::size_t, std::size_t>> findPreset (const std::vector<UserPresetBank::Group>& groups, const juce::String& groupName, const juce::String& presetName)
{
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].name == groupName)
            for (std::size_t p = 0; p < groups[g].presets.size(); ++p)
                if (groups[g].presets[p].name == presetName)
                    return std::pair (g, p);

    return std::nullopt;
}
} // namespace

bool UserPresetBank::rename (const juce::String& groupName, const juce::String& presetName, const juce::String& newGroupName, const juce::String& newPresetName)
{
    const auto found = findPreset (groups, groupName, presetName);

    if (! found.has_value() || newGroupName.isEmpty() || newPresetName.isEmpty() || findPreset (groups, newGroupName, newPresetName).has_value())
        return false;

    const auto [g, p] = *found;

    if (newGroupName == groupName)
    {
        groups[g].presets[p].name = newPresetName;
        rebuildFlat();
        return true;
    }

    auto preset = groups[g].presets[p];
    preset.name = newPresetName;
    remove (groupName, presetName);

    const auto target = std::find_if (groups.begin(), groups.end(), [&] (const Group& group)
        { return group.name == newGroupName; });

    if (target != groups.end())
        target->presets.push_back (std::move (preset));
    else
        groups.push_back ({ newGroupName, { std::move (preset) } });

    rebuildFlat();
    return true;
}

bool UserPresetBank::remove (const juce::String& groupName, const juce::String& presetName)
{
    const auto found = findPreset (groups, groupName, presetName);

    if (! found.has_value())
        return false;

    const auto [g, p] = *found;
    auto& presets = groups[g].presets;
    presets.erase (presets.begin() + (std::ptrdiff_t) p);

    // A group without presets is not read back from the file either.
    if (presets.empty())
        groups.erase (groups.begin() + (std::ptrdiff_t) g);

    rebuildFlat();
    return true;
}

bool UserPresetBank::saveToDefaultFile() const
{
    const auto file = getFile();
    const auto text = bankToText (groups);

    // Ignored: if the folder cannot be made, the write below fails and says so.
    file.getParentDirectory().createDirectory();

    // The new text goes to a temporary sibling first; the old file is only touched once
    // it is complete.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    if (! kavex::writeWholeFile (temporary.getFile(), text))
        return false;

    if (readBankFile (file).kind == BankFileContent::Kind::unusable && ! file.moveFileTo (getUnreadableBackupFile (file)))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool UserPresetBank::readSnapshotFromObject (const juce::DynamicObject& object, TorvaPresetSnapshot& snapshot)
{
    // A number that reads as NaN (the text "nan") or as an infinity ("inf", 1e999) would
    // reach the parameters as NaN or be written back as null; it takes the parameter's
    // default or the end of the range it points to, so the preset stays usable.
    for (const auto& field : kSnapshotFloatFields)
    {
        if (! object.hasProperty (field.jsonKey))
            return false;

        const auto value = (float) (double) object.getProperty (field.jsonKey);
        snapshot.*field.member = kavex::params::finiteOrDefault (*field.parameter, value);
    }

    if (! object.hasProperty (kQualityChoiceKey))
        return false;

    // Through a double and saturated, because the framework's own conversion of a number
    // beyond int's range is undefined; every value in range reads as the integer it is.
    const auto quality = (double) object.getProperty (kQualityChoiceKey);

    if (std::isnan (quality))
        snapshot.qualityChoice = kavex::params::kDefaultQualityChoice;
    else if (std::isinf (quality))
        snapshot.qualityChoice = quality > 0.0 ? kavex::params::kNumQualityChoices - 1 : 0;
    else
        snapshot.qualityChoice = (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), quality);

    return true;
}
