// Arbitrary bytes as the content of the user-preset file: loading must survive them, and
// whatever loads must survive being edited, listed, saved and loaded again.

#include "presets/UserPresetBank.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace
{
// One folder per process in the temporary directory, reused by every input and removed
// at exit; the user's own folder is never touched.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("kavex-torva-fuzz", {}, false);
};

const juce::File& getScratchFolder()
{
    static const ScratchFolder scratch;
    return scratch.folder;
}

void removeEverythingBut (const juce::File& keep)
{
    for (const auto& f : getScratchFolder().findChildFiles (juce::File::findFiles, false, "*"))
        if (f != keep)
            f.deleteFile();
}

// The number of presets in each group, in bank order.
std::vector<std::size_t> shapeOf (const UserPresetBank& bank)
{
    std::vector<std::size_t> shape;

    for (const auto& group : bank.groups)
        shape.push_back (group.presets.size());

    return shape;
}

void checkConsistent (const UserPresetBank& bank)
{
    const auto shape = shapeOf (bank);

    if (std::accumulate (shape.begin(), shape.end(), std::size_t{ 0 }) != bank.flat.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = getScratchFolder().getChildFile ("user_presets.json");
    file.deleteFile();

    if (size > 0 && ! file.replaceWithData (data, size))
        return 0;

    UserPresetBank bank (file);
    bank.loadFromDefaultFile();

    checkConsistent (bank);

    for (const auto& group : bank.groups)
        if (group.name.isEmpty() || group.presets.empty())
            std::abort();

    // Edit with names taken from the loaded bank and from the input itself, each input byte
    // one Latin-1 character, so that they are text a user could type.
    juce::String inputText;
    for (std::size_t i = 0; i < juce::jmin<std::size_t> (size, 64); ++i)
        inputText += juce::String::charToString ((juce::juce_wchar) (data[i] < 0x20 ? 0x20 + data[i] : data[i]));
    const juce::String candidateNames[] = { "Drums", inputText.isNotEmpty() ? inputText : juce::String ("x"),
        bank.groups.empty() ? juce::String ("Bass") : bank.groups.front().name };

    TorvaPresetSnapshot snapshot;
    snapshot.qualityChoice = size > 0 ? (int) data[0] - 128 : 0;

    for (const auto& group : candidateNames)
        for (const auto& preset : candidateNames)
            bank.addOrReplace (group, preset, snapshot);

    bank.rebuildFlat();
    checkConsistent (bank);
    const auto menu = bank.getGroupsForMenu();

    if (menu.size() != bank.groups.size())
        std::abort();

    // Saving one input in eight keeps the run fast while still covering the writer; what
    // was saved must load back with the same shape.
    if (size > 0 && (data[size - 1] & 7) == 0 && bank.saveToDefaultFile())
    {
        UserPresetBank reloaded (file);
        reloaded.loadFromDefaultFile();

        if (shapeOf (reloaded) != shapeOf (bank))
            std::abort();
    }

    removeEverythingBut (file);
    return 0;
}
