#include "UserPresetBank.h"

#include "../UntrustedJson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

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

// True when every byte sequence is well-formed UTF-8 (continuation bytes included, no
// overlong forms, surrogates or code points beyond U+10FFFF).
bool isStrictUtf8 (const juce::uint8* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];
        const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1
                                        : lead >= 0xe0 && lead <= 0xef   ? 2
                                        : lead >= 0xf0 && lead <= 0xf4   ? 3
                                                                         : -1;

        if (extra < 0 || i + (size_t) extra >= size)
            return false;

        juce::uint32 codePoint = extra == 0 ? lead : (juce::uint32) (lead & (0x3f >> extra));

        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + (size_t) k] & 0x3fu);
        }

        const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

// The file's text. The framework takes bytes whose lead bytes look like UTF-8 as UTF-8
// without checking the continuation bytes, so a name typed in a Latin-1 editor ("Señor")
// would swallow its closing quote and its group would vanish, and then be overwritten by
// the next save. Text that is not strictly UTF-8 is read as Latin-1 instead.
juce::String readFileText (const juce::File& file)
{
    juce::MemoryBlock block;

    if (! file.loadFileAsData (block) || block.isEmpty())
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    auto size = block.getSize();

    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return juce::String::createStringFromData (bytes, (int) size); // UTF-16 with its mark

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    // Text ends at a NUL byte, as everywhere in the framework.
    size = (size_t) (std::find (bytes, bytes + size, (juce::uint8) 0) - bytes);

    if (isStrictUtf8 (bytes, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

    std::u32string latin1 (bytes, bytes + size);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (latin1.c_str())));
}

BankFileContent readBankFile (const juce::File& file)
{
    using Kind = BankFileContent::Kind;

    if (! file.existsAsFile())
        return {};

    const auto text = readFileText (file);

    // Bytes that give no text (no read permission, a leading NUL) are not an empty file.
    if (text.isEmpty())
        return { file.getSize() > 0 ? Kind::unusable : Kind::nothing, {} };

    juce::var root;

    if (! kavex::parseUntrustedJson (text, root))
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
