#pragma once

#include "PresetSnapshot.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The user's own presets in named groups, kept in "user_presets.json". Plain data for
// the message thread only.
class UserPresetBank
{
public:
    struct NamedPreset
    {
        juce::String name;
        TorvaPresetSnapshot snapshot;
    };

    struct Group
    {
        juce::String name;
        std::vector<NamedPreset> presets;
    };

    struct FlatPreset
    {
        juce::String groupName;
        juce::String presetName;
        TorvaPresetSnapshot snapshot;
    };

    struct GroupForMenu
    {
        juce::String name;
        juce::StringArray presetNames;
    };

    // New presets are accepted while flat holds at most this many entries (so 256 can be
    // created by saving); a file may bring more.
    static constexpr std::size_t kMaxFlatSizeAcceptingNewPresets = 255;

    // The bank of the product's own file, getDefaultFile().
    UserPresetBank() = default;

    // A bank kept in another file, so that tests never touch the user's folder.
    explicit UserPresetBank (const juce::File& fileToUse);

    // "user_presets.json" in "Kavex Audio"/"kavex-torva" in the user's application-data
    // folder; creates that folder if it is missing.
    static juce::File getDefaultFile();

    // The file loadFromDefaultFile and saveToDefaultFile use.
    juce::File getFile() const;

    // Replaces the bank with the file's content when the file is usable, skipping invalid
    // groups and presets one by one; otherwise leaves the bank as it is.
    void loadFromDefaultFile();

    void rebuildFlat();

    std::vector<GroupForMenu> getGroupsForMenu() const;

    // Overwrites the first preset of that name in the first group of that name, or appends
    // the preset (to that group, or to a new group at the end) unless the bank is full.
    void addOrReplace (const juce::String& groupName, const juce::String& presetName, const TorvaPresetSnapshot& snapshot);

    // The first preset of that name in a group of that name, as its index in flat.
    std::optional<std::size_t> findFlatIndex (const juce::String& groupName, const juce::String& presetName) const;

    // Gives the first preset of those names new ones: in place within its group, or, for
    // another group name, at the end of the first group of that name (a new group at the
    // end when there is none). A group left empty goes. False, and nothing changes, when
    // there is no such preset or another one has the new names already.
    bool rename (const juce::String& groupName, const juce::String& presetName, const juce::String& newGroupName, const juce::String& newPresetName);

    // Removes the first preset of those names, and its group when that is left empty.
    bool remove (const juce::String& groupName, const juce::String& presetName);

    // Replaces the file atomically with the whole bank; an existing file that cannot be
    // read as a bank is first moved aside to a dated "unreadable" backup. Returns true
    // only if the new file is in place.
    bool saveToDefaultFile() const;

    // Reads the seven snapshot keys in order, stopping at the first missing one; returns
    // true only if all seven were present. A value that reads as NaN takes its parameter's
    // default, an infinity the end of its range; other values are kept as they read.
    static bool readSnapshotFromObject (const juce::DynamicObject& object, TorvaPresetSnapshot& snapshot);

    std::vector<Group> groups;
    std::vector<FlatPreset> flat;

private:
    juce::File fileOverride;
};
