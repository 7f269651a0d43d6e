#include "UserPresetBank.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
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
    juce::var groups; // the "groups" array when usable
};

// The framework's JSON parser recurses once per nesting level without a limit, so a file
// of a few hundred kilobytes of '[' would exhaust the stack. A bank needs five levels; any
// text nested deeper than this is refused before it is parsed. Strings are skipped as the
// parser skips them (either quote, backslash escapes).
constexpr int kMaxJsonNesting = 64;

bool isNestedWithinLimit (const juce::String& text)
{
    int depth = 0;
    char quote = 0;

    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        if (quote != 0)
        {
            if (*c == '\\' && c[1] != 0)
                ++c;
            else if (*c == quote)
                quote = 0;
        }
        else if (*c == '"' || *c == '\'')
        {
            quote = *c;
        }
        else if (*c == '[' || *c == '{')
        {
            if (++depth > kMaxJsonNesting)
                return false;
        }
        else if ((*c == ']' || *c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return true;
}

BankFileContent readBankFile (const juce::File& file)
{
    using Kind = BankFileContent::Kind;

    if (! file.existsAsFile())
        return {};

    const auto text = file.loadFileAsString();

    // Bytes that give no text (no read permission, a leading NUL) are not an empty file.
    if (text.isEmpty())
        return { file.getSize() > 0 ? Kind::unusable : Kind::nothing, {} };

    juce::var root;

    if (! isNestedWithinLimit (text) || juce::JSON::parse (text, root).failed())
        return { Kind::unusable, {} };

    const auto* const object = root.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("groups") || ! object->getProperty ("groups").isArray())
        return { Kind::unusable, {} };

    return { Kind::usable, object->getProperty ("groups") };
}

std::vector<UserPresetBank::NamedPreset> readPresets (const juce::var& presetsVar)
{
    std::vector<UserPresetBank::NamedPreset> presets;

    if (const auto* const presetArray = presetsVar.getArray())
    {
        for (const auto& presetVar : *presetArray)
        {
            const auto* const presetObject = presetVar.getDynamicObject();

            if (presetObject == nullptr || ! presetObject->hasProperty ("name"))
                continue;

            UserPresetBank::NamedPreset preset{ presetObject->getProperty ("name").toString(), {} };

            if (UserPresetBank::readSnapshotFromObject (*presetObject, preset.snapshot))
                presets.push_back (std::move (preset));
        }
    }

    return presets;
}

juce::var snapshotToVar (const juce::String& name, const TorvaPresetSnapshot& snapshot)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("name", name);
    object->setProperty ("inputDb", (double) snapshot.inputDb);
    object->setProperty ("drivePct", (double) snapshot.drivePct);
    object->setProperty ("tone", (double) snapshot.tone);
    object->setProperty ("clipPct", (double) snapshot.clipPct);
    object->setProperty ("outputDb", (double) snapshot.outputDb);
    object->setProperty ("mixPct", (double) snapshot.mixPct);
    object->setProperty ("qualityChoice", snapshot.qualityChoice);
    return juce::var (object.get());
}

// A DynamicObject keeps its properties in insertion order, which fixes the key order.
juce::var bankToVar (const std::vector<UserPresetBank::Group>& groups)
{
    juce::Array<juce::var> groupVars;

    for (const auto& group : groups)
    {
        juce::Array<juce::var> presetVars;

        for (const auto& preset : group.presets)
            presetVars.add (snapshotToVar (preset.name, preset.snapshot));

        auto groupObject = juce::DynamicObject::Ptr (new juce::DynamicObject());
        groupObject->setProperty ("name", group.name);
        groupObject->setProperty ("presets", presetVars);
        groupVars.add (juce::var (groupObject.get()));
    }

    auto root = juce::DynamicObject::Ptr (new juce::DynamicObject());
    root->setProperty ("version", 1);
    root->setProperty ("groups", groupVars);
    return juce::var (root.get());
}

// Writes the whole text or reports failure. Unbuffered, so that a short write (full disk,
// file size limit) is seen here rather than lost in the stream's final flush.
bool writeWholeFile (const juce::File& file, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const auto numBytes = utf8.sizeInBytes() - 1;

    {
        juce::FileOutputStream out (file, 0);

        if (! out.openedOk() || ! out.write (utf8.getAddress(), numBytes))
            return false;

        out.flush(); // syncs to disk before the rename makes the file current

        if (out.getStatus().failed())
            return false;
    }

    return file.getSize() == (juce::int64) numBytes;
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

    for (const auto& groupVar : *content.groups.getArray())
    {
        const auto* const groupObject = groupVar.getDynamicObject();

        if (groupObject == nullptr || ! groupObject->hasProperty ("name") || ! groupObject->hasProperty ("presets"))
            continue;

        Group group{ groupObject->getProperty ("name").toString(), readPresets (groupObject->getProperty ("presets")) };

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

bool UserPresetBank::saveToDefaultFile() const
{
    const auto file = getFile();
    const auto text = juce::JSON::toString (bankToVar (groups), true);

    // Ignored: if the folder cannot be made, the write below fails and says so.
    file.getParentDirectory().createDirectory();

    // The new text goes to a temporary sibling first; the old file is only touched once
    // it is complete.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    if (! writeWholeFile (temporary.getFile(), text))
        return false;

    if (readBankFile (file).kind == BankFileContent::Kind::unusable && ! file.moveFileTo (getUnreadableBackupFile (file)))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool UserPresetBank::readSnapshotFromObject (const juce::DynamicObject& object, TorvaPresetSnapshot& snapshot)
{
    const auto readFloat = [&object] (const char* key, float& field)
    {
        if (! object.hasProperty (key))
            return false;

        field = (float) (double) object.getProperty (key);
        return true;
    };

    if (! (readFloat ("inputDb", snapshot.inputDb) && readFloat ("drivePct", snapshot.drivePct) && readFloat ("tone", snapshot.tone) && readFloat ("clipPct", snapshot.clipPct) && readFloat ("outputDb", snapshot.outputDb) && readFloat ("mixPct", snapshot.mixPct) && object.hasProperty ("qualityChoice")))
        return false;

    // Through a double and saturated, because the framework's own conversion of a number
    // beyond int's range is undefined; every value in range reads as the integer it is.
    const auto quality = (double) object.getProperty ("qualityChoice");
    snapshot.qualityChoice = std::isnan (quality) ? 0 : (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), quality);
    return true;
}
