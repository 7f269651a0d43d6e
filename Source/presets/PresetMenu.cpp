/*
 * Translates between preset ids, menu items, box text and parameter values, working from the state
 * and bank passed in. A user preset's id is kFirstUserPresetId plus its flat index, so it holds as
 * long as the list does not change. readLiveValues gathers the parameters into a snapshot and
 * recognisePresetId looks for a preset close to it; findPresetSnapshot and applyPresetSnapshot go
 * back from an id to the parameters. kSnapshotFloatFields pairs parameters with snapshot members,
 * so reading, matching and writing cover the same fields.
 */
#include "PresetMenu.h"

#include <cmath>

namespace kavex
{
namespace
{
namespace params = kavex::params;

// Gives a choice from 0 to 3: 1.4 becomes 1, 1.5 becomes 2, 1e30 becomes 3. The negated test sends
// NaN to 0 along with zero and negatives.
int qualityChoiceFromPlainValue (float value) noexcept
{
    // Compared before rounding so that a huge or NaN value never reaches the conversion.
    if (! (value > 0.0f))
        return 0;

    if (value >= 3.0f)
        return 3;

    return clampQualityChoice ((int) std::lround (value));
}

// The flags hold what the snapshot cannot show, as a missing parameter and a NaN quality both end
// up as 0 in it.
struct LiveValues
{
    TorvaPresetSnapshot snapshot;
    bool complete = true;
    bool qualityIsNumber = true;
};

LiveValues readLiveValues (const juce::AudioProcessorValueTreeState& state)
{
    LiveValues live;
    const auto read = [&] (const char* id)
    {
        if (const auto* value = state.getRawParameterValue (id))
            return value->load();

        live.complete = false;
        return 0.0f;
    };

    // A NaN among these needs no flag, since presetMatches rejects it.
    for (const auto& field : kSnapshotFloatFields)
        live.snapshot.*field.member = read (field.parameter->id);

    const auto quality = read (params::kQuality);
    live.qualityIsNumber = ! std::isnan (quality);
    live.snapshot.qualityChoice = qualityChoiceFromPlainValue (quality);
    return live;
}

// Sets holdsCurrent when the current preset is in the group, so the caller can tick the submenu.
// An id without a factory row is left out, as in presetIdsInMenuOrder, which keeps stepping and
// the menu alike.
juce::PopupMenu createFactoryGroupMenu (const FactoryPresetGroup& group, int currentPresetId, bool& holdsCurrent)
{
    juce::PopupMenu menu;

    for (const auto id : group)
    {
        if (const auto* row = findFactoryPreset (id))
        {
            holdsCurrent = holdsCurrent || row->id == currentPresetId;
            menu.addItem (row->id, row->name, true, row->id == currentPresetId);
        }
    }

    return menu;
}

// Every flat entry of that group name, so that two groups sharing a name list both.
juce::PopupMenu createUserGroupMenu (const UserPresetBank& bank, const juce::String& groupName, int currentPresetId, bool& holdsCurrent)
{
    juce::PopupMenu menu;

    for (std::size_t i = 0; i < bank.flat.size(); ++i)
    {
        if (bank.flat[i].groupName == groupName)
        {
            // i counts through the whole flat list, not the group: the entry at index 3 gets 10003
            // in whichever submenu it stands.
            const auto id = kFirstUserPresetId + (int) i;
            holdsCurrent = holdsCurrent || id == currentPresetId;
            menu.addItem (id, bank.flat[i].presetName, true, id == currentPresetId);
        }
    }

    return menu;
}

// Adds the flat index to the command's base, and PresetBar::handleMenuResult subtracts the base
// again: index 3 travels as 1000003 for a rename.
juce::PopupMenu createManageMenu (const UserPresetBank& bank, int commandBase)
{
    juce::PopupMenu menu;

    for (std::size_t i = 0; i < bank.flat.size(); ++i)
        menu.addItem (commandBase + (int) i, bank.flat[i].groupName + " - " + bank.flat[i].presetName);

    return menu;
}

std::optional<std::size_t> userIndexForId (int presetId, const UserPresetBank& bank) noexcept
{
    if (presetId < kFirstUserPresetId)
        return {};

    // Subtracted after the range check, because a negative difference would wrap to a huge index.
    const auto index = (std::size_t) (presetId - kFirstUserPresetId);
    return index < bank.flat.size() ? std::optional<std::size_t> (index) : std::nullopt;
}
} // namespace

juce::PopupMenu createPresetMenu (const UserPresetBank& bank, int currentPresetId, bool withManageCommands)
{
    juce::PopupMenu menu;

    for (const auto& group : kTorvaFactoryPresetGroups)
    {
        auto holdsCurrent = false;
        // Built in its own statement, since holdsCurrent has to be set before it is passed as the
        // tick.
        auto groupMenu = createFactoryGroupMenu (group, currentPresetId, holdsCurrent);
        menu.addSubMenu (group.label, std::move (groupMenu), true, nullptr, holdsCurrent);
    }

    const auto userGroups = bank.getGroupsForMenu();

    if (! userGroups.empty())
        menu.addSeparator();

    for (const auto& group : userGroups)
    {
        auto holdsCurrent = false;
        auto groupMenu = createUserGroupMenu (bank, group.name, currentPresetId, holdsCurrent);
        menu.addSubMenu (group.name, std::move (groupMenu), true, nullptr, holdsCurrent);
    }

    menu.addSeparator();
    menu.addItem (kSaveCurrentPresetCommandId, kSaveCurrentPresetText);

    if (withManageCommands && ! bank.flat.empty())
    {
        menu.addSubMenu ("Rename user preset", createManageMenu (bank, kRenameUserPresetCommandBase));
        menu.addSubMenu ("Delete user preset", createManageMenu (bank, kDeleteUserPresetCommandBase));
    }

    menu.addSeparator();
    menu.addItem (kCustomPresetId, kCustomPresetText, true, currentPresetId == kCustomPresetId);
    return menu;
}

std::vector<int> presetIdsInMenuOrder (const UserPresetBank& bank)
{
    std::vector<int> ids;

    for (const auto& group : kTorvaFactoryPresetGroups)
        for (const auto id : group)
            if (findFactoryPreset (id) != nullptr)
                ids.push_back (id);

    // A group name that comes twice lists the presets of both groups in each of its
    // submenus; stepping visits them once, where the name first comes.
    juce::StringArray visited;

    for (const auto& group : bank.getGroupsForMenu())
    {
        if (visited.contains (group.name))
            continue;

        visited.add (group.name);

        for (std::size_t i = 0; i < bank.flat.size(); ++i)
            if (bank.flat[i].groupName == group.name)
                ids.push_back (kFirstUserPresetId + (int) i);
    }

    return ids;
}

TorvaPresetSnapshot captureCurrentSnapshot (const juce::AudioProcessorValueTreeState& state)
{
    return readLiveValues (state).snapshot;
}

bool presetMatches (const TorvaPresetSnapshot& preset, const TorvaPresetSnapshot& live) noexcept
{
    // Written as a negated <=, because a NaN difference makes <= and > both false, and a test with
    // > would take it for a match. A value 0.1 away passes, one 0.2 away does not.
    for (const auto& field : kSnapshotFloatFields)
        if (! (std::abs (preset.*field.member - live.*field.member) <= kPresetMatchTolerance))
            return false;

    // Clamped as applyPresetSnapshot clamps it, so a stored quality out of range still matches
    // after being applied.
    return clampQualityChoice (preset.qualityChoice) == clampQualityChoice (live.qualityChoice);
}

std::optional<int> recognisePresetId (const juce::AudioProcessorValueTreeState& state, const UserPresetBank& bank)
{
    const auto live = readLiveValues (state);

    // The zeros standing in for missing parameters could match a preset by accident.
    if (! live.complete)
        return {};

    // Checked before the search, as the 0 that replaces the NaN could match a preset.
    if (! live.qualityIsNumber)
        return kCustomPresetId;

    // The first match wins, so a user preset with a factory row's values is shown as that row.
    for (const auto& row : kTorvaFactoryPresets)
        if (presetMatches (row.snapshot, live.snapshot))
            return row.id;

    for (std::size_t i = 0; i < bank.flat.size(); ++i)
        if (presetMatches (bank.flat[i].snapshot, live.snapshot))
            return kFirstUserPresetId + (int) i;

    return kCustomPresetId;
}

std::optional<TorvaPresetSnapshot> findPresetSnapshot (int presetId, const UserPresetBank& bank)
{
    if (const auto index = userIndexForId (presetId, bank))
        return bank.flat[*index].snapshot;

    if (const auto* row = findFactoryPreset (presetId))
    {
        auto snapshot = row->snapshot;
        snapshot.qualityChoice = clampQualityChoice (snapshot.qualityChoice);
        return snapshot;
    }

    return {};
}

std::optional<juce::String> presetTextForId (int presetId, const UserPresetBank& bank)
{
    if (presetId == kCustomPresetId)
        return juce::String (kCustomPresetText);

    if (const auto index = userIndexForId (presetId, bank))
    {
        const auto& entry = bank.flat[*index];
        const auto groups = bank.getGroupsForMenu();
        const auto groupIsListed = std::any_of (groups.begin(), groups.end(), [&] (const auto& group)
            { return group.name == entry.groupName; });

        // An entry whose group the menu does not list gives nothing, and PresetBar::showPresetId
        // then leaves the old text.
        if (groupIsListed)
            return entry.groupName + " - " + entry.presetName;

        return {};
    }

    if (const auto* row = findFactoryPreset (presetId))
        return juce::String (row->name);

    return {};
}

void applyPresetSnapshot (juce::AudioProcessorValueTreeState& state, const TorvaPresetSnapshot& snapshot)
{
    // Takes a plain value and scales it, since setValueNotifyingHost expects 0 to 1. A missing
    // parameter is skipped and the rest are still written.
    const auto write = [&state] (const char* id, float plainValue)
    {
        if (auto* parameter = state.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    // Only finite values within range reach the parameters and the host, whatever the
    // snapshot holds.
    for (const auto& field : kSnapshotFloatFields)
    {
        const auto& param = *field.parameter;
        // finiteOrDefault goes first because jlimit would let a NaN through: neither of its
        // comparisons holds for one.
        write (param.id, juce::jlimit (param.minimum, param.maximum, params::finiteOrDefault (param, snapshot.*field.member)));
    }

    // Written as a plain choice number, which readLiveValues rounds back to the same choice.
    write (params::kQuality, (float) clampQualityChoice (snapshot.qualityChoice));
}
} // namespace kavex
