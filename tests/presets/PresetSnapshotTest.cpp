/*
 * Pins the factory preset table, its menu grouping, the lookup by id, the default snapshot and the
 * quality clamp to literal values held here. The table test walks the expected rows and the
 * program's array side by side, by index. The group test compares the menu list, then resolves the
 * ids it offers through the lookup, so it fails if the groups and the table drift apart. The tests
 * share nothing but the two constant tables and can run in any order.
 */
#include <gtest/gtest.h>

#include "presets/PresetSnapshot.h"

#include <map>
#include <string>
#include <vector>

namespace
{
// An aggregate filled by position from the rows below. Its six floats have the same type, so
// swapping two of them still compiles and silently shifts the expected values.
struct ExpectedFactoryRow
{
    int id;
    const char* name;
    float inputDb, drivePct, tone, clipPct, outputDb, mixPct;
    // Lies between 0 and 3 in all the rows below, the range clampQualityChoice lets through
    // unchanged.
    int qualityChoice;
};

// The released factory table, written out independently of the program's array.
const std::vector<ExpectedFactoryRow> kExpectedFactoryRows{
    { 1, "Drums - Punch (Subtle)", 0.5f, 36.0f, 10.0f, 20.0f, -0.8f, 82.0f, 0 },
    { 2, "Drums - Smash (Hard)", 4.5f, 86.0f, 26.0f, 74.0f, -8.0f, 34.0f, 3 },
    { 3, "Vocals - Warm (Subtle)", 0.0f, 24.0f, 8.0f, 10.0f, -0.5f, 72.0f, 0 },
    { 4, "Vocals - Edge (Hard)", 3.0f, 68.0f, 44.0f, 42.0f, -5.5f, 38.0f, 3 },
    { 5, "Bass - Thick (Subtle)", 1.0f, 42.0f, -26.0f, 18.0f, -1.2f, 76.0f, 2 },
    { 6, "Bass - Grit (Hard)", 3.5f, 78.0f, -14.0f, 56.0f, -7.0f, 36.0f, 3 },
    { 7, "Mix Bus - Glue (Subtle)", -1.0f, 18.0f, 4.0f, 8.0f, -0.3f, 48.0f, 0 },
    { 8, "Mix Bus - Heat (Hard)", 2.5f, 62.0f, 18.0f, 32.0f, -5.0f, 30.0f, 2 },
    { 9, "Drums - Snap (Clean)", -0.5f, 20.0f, 16.0f, 10.0f, -0.2f, 68.0f, 0 },
    { 10, "Drums - Parallel Crush", 3.8f, 82.0f, 8.0f, 66.0f, -7.4f, 42.0f, 3 },
    { 11, "Drums - Room Rage", 2.2f, 70.0f, -10.0f, 52.0f, -6.2f, 55.0f, 2 },
    { 12, "Drums - Kick Bite", 1.8f, 48.0f, -18.0f, 28.0f, -2.8f, 64.0f, 1 },
    { 13, "Vocals - Presence Lift", 0.6f, 34.0f, 28.0f, 16.0f, -1.2f, 70.0f, 1 },
    { 14, "Vocals - Grit Lead", 2.6f, 58.0f, 34.0f, 34.0f, -4.0f, 58.0f, 2 },
    { 15, "Vocals - Airy Excite", -0.4f, 22.0f, 42.0f, 8.0f, -0.4f, 62.0f, 0 },
    { 16, "Vocals - LoFi Megaphone", 3.4f, 74.0f, 52.0f, 46.0f, -6.6f, 44.0f, 3 },
    { 17, "Bass - Sub Safe Drive", 1.2f, 38.0f, -34.0f, 18.0f, -1.8f, 72.0f, 2 },
    { 18, "Bass - Mid Growl", 2.1f, 56.0f, -10.0f, 30.0f, -3.8f, 66.0f, 2 },
    { 19, "Bass - Fuzz Parallel", 3.8f, 84.0f, 12.0f, 62.0f, -8.2f, 34.0f, 3 },
    { 20, "Bass - Tight Punch", 0.8f, 30.0f, -22.0f, 16.0f, -0.9f, 78.0f, 1 },
    { 21, "Mix Bus - Forward", 0.2f, 28.0f, 10.0f, 12.0f, -1.1f, 46.0f, 1 },
    { 22, "Mix Bus - Loud Glue", 1.6f, 46.0f, 6.0f, 24.0f, -3.2f, 40.0f, 2 },
    { 23, "Master - Harmonic Lift", -1.2f, 16.0f, 14.0f, 6.0f, -0.2f, 36.0f, 0 },
    { 24, "Master - Dense Color", 1.1f, 36.0f, 20.0f, 18.0f, -2.4f, 32.0f, 1 },
    { 25, "Guitar - Acoustic Bloom", 0.5f, 32.0f, -8.0f, 12.0f, -0.6f, 75.0f, 1 },
    { 26, "Guitar - Electric Lead", 2.0f, 62.0f, 22.0f, 38.0f, -4.0f, 52.0f, 2 },
    { 27, "Keys - Piano Warmth", 0.2f, 28.0f, 6.0f, 10.0f, -0.8f, 70.0f, 0 },
    { 28, "Keys - EP Bite", 1.5f, 48.0f, 18.0f, 24.0f, -3.0f, 58.0f, 1 },
    { 29, "Synth - Pad Sheen", -0.5f, 22.0f, 34.0f, 8.0f, -0.4f, 55.0f, 0 },
    { 30, "Synth - Lead Sizzle", 2.2f, 64.0f, 38.0f, 42.0f, -5.0f, 45.0f, 2 },
    { 31, "FX - Return Heat", 0.8f, 52.0f, 12.0f, 28.0f, -2.5f, 40.0f, 2 },
    { 32, "FX - Parallel Wash", 0.0f, 40.0f, 6.0f, 20.0f, -1.0f, 28.0f, 1 },
    { 33, "Drums - Ghost Snap", 0.0f, 24.0f, 4.0f, 12.0f, -0.5f, 72.0f, 0 },
    { 34, "Vocals - Intimate", -0.5f, 18.0f, -6.0f, 4.0f, 0.0f, 80.0f, 0 },
    { 35, "Bass - Reese Push", 2.0f, 62.0f, -20.0f, 36.0f, -4.0f, 70.0f, 2 },
    { 36, "Guitar - Power Chord", 2.5f, 70.0f, 14.0f, 48.0f, -6.0f, 55.0f, 2 },
    { 37, "Keys - Clav Funk", 0.5f, 36.0f, 22.0f, 18.0f, -1.5f, 68.0f, 1 },
    { 38, "Synth - Pluck Pop", 0.0f, 44.0f, 28.0f, 22.0f, -2.0f, 60.0f, 1 },
    { 39, "Mix Bus - Soft Clip", -0.5f, 22.0f, 8.0f, 14.0f, -0.8f, 44.0f, 1 },
    { 40, "Master - Vinyl Sheen", -0.8f, 20.0f, 12.0f, 10.0f, -0.5f, 38.0f, 0 },
};

// The ids are compared as a whole vector, so their order within a group counts as well as their
// presence.
struct ExpectedGroup
{
    std::string label;
    std::vector<int> ids;
};

// Menu order, not id order: Bass comes second although its first id is 5 and Vocals starts at 3.
// The group sizes 7, 7, 7, 3, 3, 3, 5, 3 and 2 add up to 40.
const std::vector<ExpectedGroup> kExpectedGroups{
    { "Drums", { 1, 2, 9, 10, 11, 12, 33 } },
    { "Bass", { 5, 6, 17, 18, 19, 20, 35 } },
    { "Vocals", { 3, 4, 13, 14, 15, 16, 34 } },
    { "Guitar", { 25, 26, 36 } },
    { "Keys", { 27, 28, 37 } },
    { "Synth", { 29, 30, 38 } },
    { "Mix Bus", { 7, 8, 21, 22, 39 } },
    { "Master", { 23, 24, 40 } },
    { "FX", { 31, 32 } },
};
} // namespace

TEST (FactoryPresets, TableHoldsTheFortyReleasedPresetsInIdOrder)
{
    // Checks the expectation itself, so a row removed from both tables at once is still noticed.
    ASSERT_EQ (kExpectedFactoryRows.size(), 40u);
    // Must stop the test on a mismatch, because the loop uses one index for both containers and
    // would read past the end of the shorter one.
    ASSERT_EQ (kTorvaFactoryPresets.size(), kExpectedFactoryRows.size());

    for (std::size_t i = 0; i < kExpectedFactoryRows.size(); ++i)
    {
        const auto& expected = kExpectedFactoryRows[i];
        const auto& row = kTorvaFactoryPresets[i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (row.id, expected.id);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ (row.name, expected.name);
        // The floats are compared exactly, so even a small retuning of a preset fails here.
        EXPECT_EQ (row.snapshot.inputDb, expected.inputDb);
        EXPECT_EQ (row.snapshot.drivePct, expected.drivePct);
        EXPECT_EQ (row.snapshot.tone, expected.tone);
        EXPECT_EQ (row.snapshot.clipPct, expected.clipPct);
        EXPECT_EQ (row.snapshot.outputDb, expected.outputDb);
        EXPECT_EQ (row.snapshot.mixPct, expected.mixPct);
        EXPECT_EQ (row.snapshot.qualityChoice, expected.qualityChoice);
    }
}

TEST (FactoryPresets, GroupListOffersEveryIdOnceInMenuOrder)
{
    // Stops here on a mismatch, since the loop indexes the program's groups by the expected count.
    ASSERT_EQ (kTorvaFactoryPresetGroups.size(), kExpectedGroups.size());

    // Lives outside the loop so that an id offered by two different groups reaches a count of 2.
    std::map<int, int> timesListed;

    for (std::size_t g = 0; g < kExpectedGroups.size(); ++g)
    {
        const auto& group = kTorvaFactoryPresetGroups[g];
        SCOPED_TRACE (kExpectedGroups[g].label);

        EXPECT_EQ (std::string (group.label), kExpectedGroups[g].label);
        EXPECT_EQ (std::vector<int> (group.begin(), group.end()), kExpectedGroups[g].ids);

        for (const auto id : group)
        {
            ++timesListed[id];

            // The names agree with their group although nothing derives one from the other.
            const auto* const row = findFactoryPreset (id);
            // Ends the test on an unknown id, because the next line dereferences the row.
            ASSERT_NE (row, nullptr) << id;
            // With a start position of 0, rfind can match at the very beginning or not at all,
            // which makes this a prefix test: "Mix Bus - Heat (Hard)" in group "Mix Bus" gives 0,
            // a name from another group gives npos.
            EXPECT_EQ (std::string (row->name).rfind (std::string (group.label) + " - ", 0), 0u) << row->name;
        }
    }

    // The map is sorted by id, so 40 distinct integers with 1 as the smallest and 40 as the
    // largest can be nothing but 1 to 40 without a gap. The assertion also keeps begin() and
    // rbegin() off an empty map.
    ASSERT_EQ (timesListed.size(), 40u);
    EXPECT_EQ (timesListed.begin()->first, 1);
    EXPECT_EQ (timesListed.rbegin()->first, 40);

    for (const auto& [id, count] : timesListed)
        EXPECT_EQ (count, 1) << id;
}

TEST (FactoryPresets, LookupFindsOnlyFactoryIds)
{
    // 0 and 41 sit just outside the table. 10000 and 10039 are in the range where the save dialog
    // tests see user presets numbered, so a factory lookup must not claim them.
    for (const auto id : { 0, 41, -1, 996, 999, 10000, 10039 })
        EXPECT_EQ (findFactoryPreset (id), nullptr) << id;

    // Both ends of the table and one id from the middle; the null checks guard the dereferences
    // that follow.
    ASSERT_NE (findFactoryPreset (1), nullptr);
    EXPECT_STREQ (findFactoryPreset (1)->name, "Drums - Punch (Subtle)");
    ASSERT_NE (findFactoryPreset (40), nullptr);
    EXPECT_STREQ (findFactoryPreset (40)->name, "Master - Vinyl Sheen");
    ASSERT_NE (findFactoryPreset (18), nullptr);
    EXPECT_STREQ (findFactoryPreset (18)->name, "Bass - Mid Growl");
}

TEST (PresetSnapshot, DefaultIsFullyWetAndOtherwiseZero)
{
    const TorvaPresetSnapshot snapshot;

    EXPECT_EQ (snapshot.inputDb, 0.0f);
    EXPECT_EQ (snapshot.drivePct, 0.0f);
    EXPECT_EQ (snapshot.tone, 0.0f);
    EXPECT_EQ (snapshot.clipPct, 0.0f);
    EXPECT_EQ (snapshot.outputDb, 0.0f);
    // The one default that is not zero.
    EXPECT_EQ (snapshot.mixPct, 100.0f);
    EXPECT_EQ (snapshot.qualityChoice, 0);
}

TEST (PresetSnapshot, QualityOutsideTheFourChoicesActsAsTheNearestEnd)
{
    // Pairs of stored and applied value: -2 is raised to 0, 4 and 7 are lowered to 3, and 0 to 3
    // pass unchanged.
    const std::vector<std::pair<int, int>> cases{ { 7, 3 }, { -2, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 3 } };

    for (const auto& [stored, applied] : cases)
        EXPECT_EQ (clampQualityChoice (stored), applied) << stored;
}
