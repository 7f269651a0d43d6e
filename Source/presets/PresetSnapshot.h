#pragma once

#include "../Parameters.h"

#include <algorithm>
#include <array>
#include <cstddef>

// The seven values that define a sound, in the parameters' plain units. Auto gain and
// bypass are deliberately not part of it: applying a preset leaves them alone.
struct TorvaPresetSnapshot
{
    float inputDb = 0.0f;
    float drivePct = 0.0f;
    float tone = 0.0f;
    float clipPct = 0.0f;
    float outputDb = 0.0f;
    float mixPct = 100.0f;
    int qualityChoice = 0; // not validated: a user file may bring any integer
};

// The six float fields with their file keys and parameters, in the order they are read,
// written, compared and applied.
struct SnapshotFloatField
{
    float TorvaPresetSnapshot::*member;
    const char* jsonKey;
    const kavex::params::FloatParameterSpec* parameter;
};

inline constexpr std::array<SnapshotFloatField, 6> kSnapshotFloatFields{ {
    { &TorvaPresetSnapshot::inputDb, "inputDb", &kavex::params::kInputSpec },
    { &TorvaPresetSnapshot::drivePct, "drivePct", &kavex::params::kDriveSpec },
    { &TorvaPresetSnapshot::tone, "tone", &kavex::params::kToneSpec },
    { &TorvaPresetSnapshot::clipPct, "clipPct", &kavex::params::kClipSpec },
    { &TorvaPresetSnapshot::outputDb, "outputDb", &kavex::params::kOutputSpec },
    { &TorvaPresetSnapshot::mixPct, "mixPct", &kavex::params::kMixSpec },
} };

inline constexpr const char* kQualityChoiceKey = "qualityChoice";

// Every consumer applies or compares the quality through this, so 7 acts as "8x" and
// -2 as "Auto".
constexpr int clampQualityChoice (int qualityChoice) noexcept
{
    return std::clamp (qualityChoice, 0, 3);
}

struct FactoryPreset
{
    int id;
    const char* name;
    TorvaPresetSnapshot snapshot;
};

inline constexpr int kNumTorvaFactoryPresets = 40;

// Ordered by id: the row of id k is element k - 1, and the earlier row wins when the
// current controls match two rows.
extern const std::array<FactoryPreset, kNumTorvaFactoryPresets> kTorvaFactoryPresets;

// The row of a factory id (1..40), or nullptr for any other id.
const FactoryPreset* findFactoryPreset (int id) noexcept;

// One instrument group of the factory menu: its label and its ids in menu order.
struct FactoryPresetGroup
{
    const char* label;
    const int* firstId;
    std::size_t numIds;

    const int* begin() const noexcept { return firstId; }
    const int* end() const noexcept { return firstId + numIds; }
};

// The nine groups in menu order; each factory id belongs to exactly one of them.
extern const std::array<FactoryPresetGroup, 9> kTorvaFactoryPresetGroups;
