/*
 * Exercises a preset bank's reading, editing and writing of its JSON file, chiefly what survives
 * when that file is malformed, unreadable, overfull or cannot be written. Small helpers build the
 * JSON as text, presets into groups into a bank, and the fixture puts that text into a folder of
 * its own and loads it through a fresh bank. Results are mostly compared as "group/preset" strings
 * from the bank's flat list, so one comparison covers both content and order. Saving tests then
 * inspect the folder for the file, its backups and leftovers. Two scope objects change
 * process-wide state, HOME and the file size limit, and put it back when destroyed.
 */
#include <gtest/gtest.h>

#include "presets/UserPresetBank.h"
#include "support/TemporaryFolder.h"
#include "support/WithoutFileModeOverride.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace
{
// Paired by index with the values in presetJson, whose loop runs over the length of this array, so
// a key added here needs a value at the same position there.
const char* const kSnapshotKeys[] = { "inputDb", "drivePct", "tone", "clipPct", "outputDb", "mixPct", "qualityChoice" };

// One preset object as a file would hold it, optionally without one of its keys.
juce::String presetJson (const juce::String& name, int qualityChoice = 2, const juce::String& omittedKey = {})
{
    juce::StringArray members;

    // JSON::toString adds the quotes and escapes the name, so names with quotes, backslashes or
    // line breaks still give valid JSON.
    if (omittedKey != "name")
        members.add ("\"name\":" + juce::JSON::toString (name));

    // Kept as JSON text rather than numbers. Some tests swap a value by replacing exact text such
    // as "inputDb":1.5 or "qualityChoice":2; if a value or the spacing changes here, those
    // replacements match nothing and the tests load an ordinary preset instead.
    const juce::String values[] = { "1.5", "20", "-3", "10", "-1", "80", juce::String (qualityChoice) };

    for (std::size_t i = 0; i < std::size (kSnapshotKeys); ++i)
        if (omittedKey != kSnapshotKeys[i])
            members.add ("\"" + juce::String (kSnapshotKeys[i]) + "\":" + values[i]);

    return "{" + members.joinIntoString (",") + "}";
}

juce::String groupJson (const juce::String& name, const juce::StringArray& presets)
{
    // The presets go in as raw JSON, so a caller can also pass elements that are no presets, such
    // as 7 or [].
    return "{\"name\":" + juce::JSON::toString (name) + ",\"presets\":[" + presets.joinIntoString (",") + "]}";
}

juce::String bankJson (const juce::StringArray& groups)
{
    return "{\"version\":1,\"groups\":[" + groups.joinIntoString (",") + "]}";
}

// Spreads one base over the fields so that swapped fields show up in a comparison: base 1 gives 1,
// 11, -19, 31, -1 and 51.
TorvaPresetSnapshot makeSnapshot (float base, int qualityChoice = 1)
{
    return { base, base + 10.0f, base - 20.0f, base + 30.0f, -base, 50.0f + base, qualityChoice };
}

// Compares floats exactly, since a saved value must come back as the same float. The checks are
// non-fatal, so one run reports each field that differs.
void expectSameSnapshot (const TorvaPresetSnapshot& actual, const TorvaPresetSnapshot& expected)
{
    EXPECT_EQ (actual.inputDb, expected.inputDb);
    EXPECT_EQ (actual.drivePct, expected.drivePct);
    EXPECT_EQ (actual.tone, expected.tone);
    EXPECT_EQ (actual.clipPct, expected.clipPct);
    EXPECT_EQ (actual.outputDb, expected.outputDb);
    EXPECT_EQ (actual.mixPct, expected.mixPct);
    EXPECT_EQ (actual.qualityChoice, expected.qualityChoice);
}

// Keeps the order of bank.flat, so a comparison with a list of names also checks the flat
// positions.
std::vector<juce::String> flatNames (const UserPresetBank& bank)
{
    std::vector<juce::String> names;

    for (const auto& entry : bank.flat)
        names.push_back (entry.groupName + "/" + entry.presetName);

    return names;
}

// Returns raw bytes, because comparing decoded text could miss a change of encoding or a zero
// byte.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

class UserPresetBankFile : public ::testing::Test
{
protected:
    // The ASSERT macros need a function returning void, and on failure they leave only this
    // function; the calling test carries on.
    void writeFile (const juce::String& text) const
    {
        // File::create() succeeds on an existing file without touching its content, so without
        // this delete an empty text would leave the previous content in place.
        file.deleteFile();

        // The false flags ask for UTF-8 without a byte order mark, and the null line ending leaves
        // line breaks as they are, so the file holds just the bytes of the text.
        if (text.isEmpty())
            ASSERT_TRUE (file.create().wasOk());
        else
            ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    UserPresetBank loadedBank() const
    {
        UserPresetBank bank (file);
        bank.loadFromDefaultFile();
        return bank;
    }

    juce::Array<juce::File> filesInFolder() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    // Matches by name only, so the preset file itself is not counted.
    juce::Array<juce::File> backups() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "user_presets.unreadable-*.json");
    }

    // The order of these three members matters: they are initialised from top to bottom, and each
    // is derived from the one before.
    kavex::test::TemporaryFolder temporaryFolder;
    const juce::File folder = temporaryFolder.getFolder();
    const juce::File file = folder.getChildFile ("user_presets.json");
};
} // namespace

TEST_F (UserPresetBankFile, MissingFileGivesAnEmptyBankAndTheFirstSaveCreatesFoldersAndFile)
{
    // Neither of the two parent folders exists yet, so the save has to create both before it can
    // write.
    const auto nestedFile = folder.getChildFile ("Kavex Audio").getChildFile ("kavex-torva").getChildFile ("user_presets.json");
    UserPresetBank bank (nestedFile);
    bank.loadFromDefaultFile();

    // A missing file is a normal first start: loading reports nothing and leaves the bank empty
    // and usable.
    EXPECT_TRUE (bank.groups.empty());
    EXPECT_TRUE (bank.flat.empty());
    EXPECT_TRUE (bank.getGroupsForMenu().empty());

    bank.addOrReplace ("Drums", "Kick", makeSnapshot (1.0f));
    ASSERT_TRUE (bank.saveToDefaultFile());
    ASSERT_TRUE (nestedFile.existsAsFile());

    UserPresetBank reloaded (nestedFile);
    reloaded.loadFromDefaultFile();
    EXPECT_EQ (flatNames (reloaded), (std::vector<juce::String>{ "Drums/Kick" }));
}

namespace
{
// Points the user's home, and with it the application-data folder, into the test folder.
class RedirectedHome
{
public:
    explicit RedirectedHome (const juce::File& home)
    {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv has changed the variable.
        if (const auto* const current = std::getenv ("HOME"))
            previous = current;

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~RedirectedHome()
    {
        // An unset HOME is different from an empty one, so a variable that was absent before is
        // removed again rather than set to nothing.
        if (previous.has_value())
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

private:
    std::optional<std::string> previous;
};
} // namespace

TEST_F (UserPresetBankFile, DefaultFileLivesInTheMakersFolderOfApplicationData)
{
    // Must come before the first lookup of the application-data folder, or that lookup would use
    // the real home.
    const RedirectedHome home (folder);
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // Stops the test if the redirection had no effect; getDefaultFile creates its folder, which
    // would then happen in the user's real home.
    ASSERT_TRUE (appData.isAChildOf (folder)) << appData.getFullPathName();

    const auto expectedFolder = appData.getChildFile ("Kavex Audio").getChildFile ("kavex-torva");
    // Without this check, the folder found after the call would not prove that getDefaultFile
    // created it.
    ASSERT_FALSE (expectedFolder.exists());

    EXPECT_EQ (UserPresetBank::getDefaultFile(), expectedFolder.getChildFile ("user_presets.json"));
    EXPECT_TRUE (expectedFolder.isDirectory());
    EXPECT_EQ (UserPresetBank().getFile(), expectedFolder.getChildFile ("user_presets.json"));
    EXPECT_EQ (UserPresetBank (file).getFile(), file);
}

TEST_F (UserPresetBankFile, UnusableFileLeavesTheBankAsItWas)
{
    // Each text fails at a different point: the root is an array, groups is an object, missing or
    // a string, the text is cut off after the first group, is no JSON, is empty, or opens 200000
    // arrays. The last would exhaust the stack of a parser that calls itself for each bracket
    // without a limit.
    const juce::String unusable[] = {
        "[" + presetJson ("A") + "]",
        "{\"version\":1,\"groups\":{\"name\":\"G\",\"presets\":[" + presetJson ("A") + "]}}",
        "{\"version\":1}",
        "{\"groups\":\"G\"}",
        "{\"groups\":[" + groupJson ("G", { presetJson ("A") }),
        "user presets",
        "",
        juce::String::repeatedString ("[", 200000),
    };

    for (const auto& text : unusable)
    {
        SCOPED_TRACE (text);
        writeFile (text);

        UserPresetBank bank (file);
        // The bank gets a preset before loading, so a loader that cleared the bank first and found
        // the fault later would be caught.
        bank.addOrReplace ("Mine", "Kept", makeSnapshot (2.0f));
        bank.loadFromDefaultFile();

        EXPECT_EQ (flatNames (bank), (std::vector<juce::String>{ "Mine/Kept" }));
    }
}

TEST_F (UserPresetBankFile, PresetMissingAnyKeyIsSkippedWhileItsSiblingsLoad)
{
    // The name counts as a required key just like the seven values. The faulty preset sits between
    // two good ones, so a loader that gave up at the first fault would lose C.
    for (const juce::String key : { "name", "inputDb", "drivePct", "tone", "clipPct", "outputDb", "mixPct", "qualityChoice" })
    {
        SCOPED_TRACE (key);
        writeFile (bankJson ({ groupJson ("G", { presetJson ("A"), presetJson ("B", 2, key), presetJson ("C") }) }));

        EXPECT_EQ (flatNames (loadedBank()), (std::vector<juce::String>{ "G/A", "G/C" }));
    }
}

TEST (UserPresetBank, SnapshotReadStopsAtTheFirstMissingKey)
{
    // Keys are read in snapshot order and tone, the third, is absent. The first two fields are
    // therefore already overwritten, while clipPct keeps its 99 although the object has a value
    // for it. After a false result the snapshot is a mix of old and new values and must not be
    // used.
    juce::DynamicObject object;
    object.setProperty ("inputDb", 4.0);
    object.setProperty ("drivePct", 5.0);
    object.setProperty ("clipPct", 6.0);

    TorvaPresetSnapshot snapshot;
    snapshot.clipPct = 99.0f;

    EXPECT_FALSE (UserPresetBank::readSnapshotFromObject (object, snapshot));
    EXPECT_EQ (snapshot.inputDb, 4.0f);
    EXPECT_EQ (snapshot.drivePct, 5.0f);
    EXPECT_EQ (snapshot.clipPct, 99.0f);
}

TEST_F (UserPresetBankFile, GroupsWithoutNameOrValidPresetsAreDropped)
{
    // Each entry but the last has its own fault: an empty or missing group name, no valid preset,
    // an empty, missing or non-array preset list, or an element that is not an object. None of
    // them may stop the loader from reaching "Keep".
    writeFile (bankJson ({
        groupJson ("", { presetJson ("A") }),
        groupJson ("AllInvalid", { presetJson ("B", 1, "tone"), "7", "[]" }),
        groupJson ("NoPresets", {}),
        "{\"name\":\"NoPresetsKey\"}",
        "{\"presets\":[" + presetJson ("C") + "]}",
        "{\"name\":\"PresetsNotArray\",\"presets\":" + presetJson ("D") + "}",
        "\"text\"",
        groupJson ("Keep", { presetJson ("E") }),
    }));

    const auto bank = loadedBank();
    ASSERT_EQ (bank.groups.size(), 1u);
    EXPECT_EQ (bank.groups[0].name, "Keep");
    EXPECT_EQ (flatNames (bank), (std::vector<juce::String>{ "Keep/E" }));
}

TEST_F (UserPresetBankFile, PresetWithEmptyNameIsKeptAsAnEmptyMenuItem)
{
    // An empty preset name is treated differently from a missing name key, which drops the preset,
    // and from an empty group name, which drops the group. The menu keeps the blank entry, so "B"
    // stays at its second place.
    writeFile (bankJson ({ groupJson ("G", { presetJson (""), presetJson ("B") }) }));

    const auto menu = loadedBank().getGroupsForMenu();
    ASSERT_EQ (menu.size(), 1u);
    EXPECT_EQ (menu[0].name, "G");
    EXPECT_EQ (menu[0].presetNames, juce::StringArray ("", "B"));
}

TEST_F (UserPresetBankFile, QualityOutsideTheChoicesIsLoadedAndWrittenBackUnclamped)
{
    writeFile (bankJson ({ groupJson ("G", { presetJson ("High", 7), presetJson ("Low", -2) }) }));

    const auto bank = loadedBank();
    ASSERT_EQ (bank.flat.size(), 2u);
    EXPECT_EQ (bank.flat[0].snapshot.qualityChoice, 7);
    EXPECT_EQ (bank.flat[1].snapshot.qualityChoice, -2);

    ASSERT_TRUE (bank.saveToDefaultFile());
    const auto presets = juce::JSON::parse (file)["groups"][0]["presets"];
    // The type is checked as well, since a value written as 7.0 would pass the comparison after
    // the cast to int.
    ASSERT_TRUE (presets[0]["qualityChoice"].isInt());
    EXPECT_EQ ((int) presets[0]["qualityChoice"], 7);
    EXPECT_EQ ((int) presets[1]["qualityChoice"], -2);
}

TEST_F (UserPresetBankFile, QualityBeyondIntRangeSaturatesInsteadOfOverflowing)
{
    // Converting 1e300 to int directly is undefined behaviour in C++, so the loader has to limit
    // the value first. The third preset holds its number as the string "3", which is accepted and
    // read as 3.
    writeFile (bankJson ({ groupJson ("G", { presetJson ("A").replace ("\"qualityChoice\":2", "\"qualityChoice\":1e300"),
                                               presetJson ("B").replace ("\"qualityChoice\":2", "\"qualityChoice\":-1e300"),
                                               presetJson ("C").replace ("\"qualityChoice\":2", "\"qualityChoice\":\"3\"") }) }));

    const auto bank = loadedBank();
    ASSERT_EQ (bank.flat.size(), 3u);
    EXPECT_EQ (bank.flat[0].snapshot.qualityChoice, std::numeric_limits<int>::max());
    EXPECT_EQ (bank.flat[1].snapshot.qualityChoice, std::numeric_limits<int>::min());
    EXPECT_EQ (bank.flat[2].snapshot.qualityChoice, 3);
}

TEST_F (UserPresetBankFile, NumbersTooLongForTheParserStillReadAsTheirValues)
{
    // Twenty-odd integer digits overflow the parser's 64-bit accumulator, a ten-digit
    // exponent its int; each must read as the number written, as must ordinary neighbours.
    const auto preset = juce::String ("{\"name\":\"A\",\"inputDb\":-123456789012345678901234.5e-20,\"drivePct\":100000000000000000000000,"
                                      "\"tone\":-1e2000000000,\"clipPct\":2.5e-0000000000001,\"outputDb\":-0.5,\"mixPct\":80,"
                                      "\"qualityChoice\":99999999999999999999999}");
    writeFile (bankJson ({ groupJson ("G", { preset, presetJson ("B") }) }));

    const auto bank = loadedBank();
    ASSERT_EQ (bank.flat.size(), 2u);
    const auto& s = bank.flat[0].snapshot;
    // About -1.23e23 times 1e-20 gives about -1234.57, so the digits and the exponent both have to
    // survive. Likewise 2.5e-0000000000001 is just 2.5e-1, or 0.25, as leading zeros in an
    // exponent add nothing.
    EXPECT_FLOAT_EQ (s.inputDb, -1234.56789012345678901f);
    EXPECT_FLOAT_EQ (s.drivePct, 1.0e23f);
    EXPECT_EQ (s.tone, -100.0f) << "minus infinity takes the bottom of the tone range";
    EXPECT_FLOAT_EQ (s.clipPct, 0.25f);
    EXPECT_FLOAT_EQ (s.outputDb, -0.5f);
    EXPECT_EQ (s.qualityChoice, std::numeric_limits<int>::max());
    // The ordinary preset after the extreme one must be unaffected by the handling of long
    // numbers.
    EXPECT_FLOAT_EQ (bank.flat[1].snapshot.inputDb, 1.5f);
}

TEST_F (UserPresetBankFile, MinusBeforeANonDigitMakesTheFileUnreadableNotAGarbageNumber)
{
    // The parser would take the 'x' as a digit worth 72 and read -725 (or overflow on a
    // longer run); the file is malformed and must be kept aside, not half-read.
    writeFile (bankJson ({ groupJson ("G", { presetJson ("A").replace ("\"inputDb\":1.5", "\"inputDb\":-x5") }) }));

    auto bank = loadedBank();
    EXPECT_TRUE (bank.groups.empty());

    bank.addOrReplace ("New", "P", {});
    ASSERT_TRUE (bank.saveToDefaultFile());
    // The backup shows that the whole file was judged unreadable. A file that merely contains a
    // bad preset is rewritten without one.
    EXPECT_EQ (backups().size(), 1);
}

TEST_F (UserPresetBankFile, OverfullFileLoadsWholeButOnlyAcceptsReplacements)
{
    juce::StringArray presets;

    // 300 presets lie above the 256 up to which a bank accepts additions. The limit holds for
    // adding, not for loading, so no preset from an existing file is cut off.
    for (int i = 0; i < 300; ++i)
        presets.add (presetJson ("P" + juce::String (i)));

    writeFile (bankJson ({ groupJson ("G", presets) }));

    auto bank = loadedBank();
    ASSERT_EQ (bank.flat.size(), 300u);

    // Refused both in an existing group and in a new one; the group count below shows that the
    // refusal does not leave an empty "Other" behind.
    bank.addOrReplace ("G", "New", makeSnapshot (3.0f));
    bank.addOrReplace ("Other", "New", makeSnapshot (3.0f));
    EXPECT_EQ (bank.flat.size(), 300u);
    EXPECT_EQ (bank.groups.size(), 1u);

    // A replacement does not raise the count, so it works even above the limit, and the preset
    // keeps its flat position 150.
    bank.addOrReplace ("G", "P150", makeSnapshot (4.0f, 3));
    ASSERT_EQ (bank.flat.size(), 300u);
    EXPECT_EQ (bank.flat[150].presetName, "P150");
    expectSameSnapshot (bank.flat[150].snapshot, makeSnapshot (4.0f, 3));
}

TEST_F (UserPresetBankFile, SavingCreatesAtMostTwoHundredFiftySixPresets)
{
    UserPresetBank bank (file);

    // Spread over seven groups of at most 37 presets, so the limit can only be met by counting
    // across the whole bank. The 256th preset still goes in and the 257th is refused.
    for (int i = 0; i < 255; ++i)
        bank.addOrReplace ("G" + juce::String (i % 7), "P" + juce::String (i), makeSnapshot ((float) i));

    ASSERT_EQ (bank.flat.size(), 255u);
    bank.addOrReplace ("G0", "Last", makeSnapshot (1.0f));
    ASSERT_EQ (bank.flat.size(), 256u);
    bank.addOrReplace ("G0", "Refused", makeSnapshot (1.0f));
    EXPECT_EQ (bank.flat.size(), 256u);
}

TEST_F (UserPresetBankFile, AppendingToAnEarlierGroupShiftsTheLaterFlatPositions)
{
    UserPresetBank bank (file);
    bank.addOrReplace ("A", "a1", makeSnapshot (1.0f));
    bank.addOrReplace ("B", "b1", makeSnapshot (2.0f));
    bank.addOrReplace ("B", "b2", makeSnapshot (3.0f));
    ASSERT_EQ (flatNames (bank), (std::vector<juce::String>{ "A/a1", "B/b1", "B/b2" }));

    // The new preset joins the end of its group, not of the flat list, so "b1" moves from position
    // 1 to 2. A flat index remembered from before an addition may therefore point to another
    // preset; the snapshots are checked too, as they have to move with the names.
    bank.addOrReplace ("A", "a2", makeSnapshot (4.0f));

    EXPECT_EQ (flatNames (bank), (std::vector<juce::String>{ "A/a1", "A/a2", "B/b1", "B/b2" }));
    expectSameSnapshot (bank.flat[2].snapshot, makeSnapshot (2.0f));
    expectSameSnapshot (bank.flat[1].snapshot, makeSnapshot (4.0f));
}

TEST_F (UserPresetBankFile, NamesMatchExactlyAndDuplicatesResolveToTheFirst)
{
    writeFile (bankJson ({ groupJson ("Dup", { presetJson ("x"), presetJson ("x") }),
        groupJson ("Dup", { presetJson ("x") }) }));

    auto bank = loadedBank();
    ASSERT_EQ (bank.groups.size(), 2u);
    ASSERT_EQ (bank.flat.size(), 3u);

    // The first "x" of the first "Dup" group is replaced, and "y" is appended to that same group,
    // at flat position 2. "dup" differs in case and so becomes a group of its own at the end. The
    // duplicates at positions 1 and 3 keep the 1.5 from the file.
    bank.addOrReplace ("Dup", "x", makeSnapshot (5.0f));
    bank.addOrReplace ("Dup", "y", makeSnapshot (6.0f));
    bank.addOrReplace ("dup", "x", makeSnapshot (7.0f));

    EXPECT_EQ (flatNames (bank), (std::vector<juce::String>{ "Dup/x", "Dup/x", "Dup/y", "Dup/x", "dup/x" }));
    expectSameSnapshot (bank.flat[0].snapshot, makeSnapshot (5.0f));
    EXPECT_EQ (bank.flat[1].snapshot.inputDb, 1.5f);
    EXPECT_EQ (bank.flat[3].snapshot.inputDb, 1.5f);
}

TEST_F (UserPresetBankFile, WrittenFileIsOneLineStartingWithVersionInKeyOrder)
{
    UserPresetBank bank (file);
    // The line breaks have to be escaped in the written text, or the file would no longer be one
    // line.
    bank.addOrReplace ("Line\nBreak", "Carriage\rReturn", makeSnapshot (1.0f));
    ASSERT_TRUE (bank.saveToDefaultFile());

    const auto bytes = contentOf (file);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("{\"version\"")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;

    // "name" is listed twice because the group's name comes before its presets and each preset
    // then starts with its own.
    const juce::String keysInOrder[] = { "\"version\"", "\"groups\"", "\"name\"", "\"presets\"", "\"name\"",
        "\"inputDb\"", "\"drivePct\"", "\"tone\"", "\"clipPct\"", "\"outputDb\"", "\"mixPct\"", "\"qualityChoice\"" };
    int position = 0;

    for (const auto& key : keysInOrder)
    {
        const auto found = text.indexOf (position, key);
        EXPECT_GE (found, position) << key << " in " << text;
        // Going one character past the hit lets the second "name" find the next occurrence. If a
        // key is not found, indexOf gives -1, and jmax keeps the position from falling back to 0,
        // so the later keys are still checked in order.
        position = juce::jmax (position, found + 1);
    }

    const auto parsed = juce::JSON::parse (text);
    EXPECT_EQ ((int) parsed["version"], 1);
    EXPECT_EQ (parsed["groups"][0]["name"].toString(), "Line\nBreak");
}

TEST_F (UserPresetBankFile, RoundTripKeepsNamesAndEveryValueToFloatPrecision)
{
    // The values include the largest float, 3.4028235e38, the smallest normal one, 1.17549435e-38,
    // and ones needing up to nine digits, so writing with too few digits or a fixed number of
    // decimals fails here.
    const std::vector<TorvaPresetSnapshot> snapshots{
        { 0.1f, 33.333332f, -12.345678f, 1.0e-7f, -0.8f, 99.99999f, 3 },
        { -24.0f, 0.0f, 1.0e-5f, 7.0e-6f, 123456.79f, 3.4028235e38f, 0 },
        { 1.17549435e-38f, -1.0e-3f, 0.30000001f, 2.5e6f, -1.0e-30f, 100.0f, -5 },
    };
    const char* const presetNames[] = { "W\xc3\xa4rme \xe2\x9c\x93", "quote \" and \\ slash", "" };

    UserPresetBank bank (file);

    // The names contain UTF-8 bytes, so they are wrapped in CharPointer_UTF8; juce::String expects
    // plain ASCII from a bare char pointer.
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        bank.addOrReplace (juce::CharPointer_UTF8 ("Gr\xc3\xbcppe"), juce::CharPointer_UTF8 (presetNames[i]), snapshots[i]);

    ASSERT_TRUE (bank.saveToDefaultFile());
    const auto reloaded = loadedBank();

    // Fatal on purpose, as the loop below indexes both lists by the size of one of them.
    ASSERT_EQ (reloaded.flat.size(), bank.flat.size());

    for (std::size_t i = 0; i < bank.flat.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (reloaded.flat[i].groupName, bank.flat[i].groupName);
        EXPECT_EQ (reloaded.flat[i].presetName, bank.flat[i].presetName);
        expectSameSnapshot (reloaded.flat[i].snapshot, snapshots[i]);
    }
}

TEST_F (UserPresetBankFile, NamesTypedInALatinOneEditorLoadAndSurviveTheNextSave)
{
    // Latin-1 "Se\xf1or" looks like the start of a four-byte UTF-8 sequence: read as UTF-8
    // it swallows "or" and the closing quote, the group vanishes, and the next save would
    // lose it for good.
    const juce::String json = "{\"version\":1,\"groups\":[" + groupJson ("Se@or", { presetJson ("Bass") }) + "]}";
    // The '@' holds the place of a single byte and is overwritten in the raw data. Putting the
    // letter into the string itself would produce its two UTF-8 bytes instead.
    juce::MemoryBlock bytes (json.toRawUTF8(), json.getNumBytesAsUTF8());
    auto* raw = static_cast<char*> (bytes.getData());
    *std::find (raw, raw + bytes.getSize(), '@') = (char) 0xf1;
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto expected = juce::String (juce::CharPointer_UTF8 ("Se\xc3\xb1or/Bass"));
    auto bank = loadedBank();
    EXPECT_EQ (flatNames (bank), std::vector<juce::String>{ expected });

    // The second load reads what the save wrote, so the name must come through both the Latin-1
    // reading and the rewriting unchanged.
    bank.addOrReplace ("New", "P", {});
    ASSERT_TRUE (bank.saveToDefaultFile());
    EXPECT_EQ (flatNames (loadedBank()), (std::vector<juce::String>{ expected, "New/P" }));
}

TEST_F (UserPresetBankFile, BracketsInNamesAndModestNestingStillLoad)
{
    // A check on nesting depth must skip brackets inside strings: this name alone opens 200
    // without closing one. The escaped backslash and quote at its end must not be taken for the
    // end of the string either.
    const auto bracketName = juce::String::repeatedString ("[{", 100) + "'\\\"";
    writeFile ("{\"extra\":[[[[[[[[[[{\"a\":\"}}\"}]]]]]]]]]],\"groups\":[" + groupJson ("G", { presetJson (bracketName) }) + "]}");

    EXPECT_EQ (flatNames (loadedBank()), (std::vector<juce::String>{ "G/" + bracketName }));
}

TEST_F (UserPresetBankFile, SaveDropsWhatTheLoaderSkippedWithoutBackup)
{
    // The file as a whole is readable, so no backup is made. The unknown key, the preset without
    // tone and the version 9 are gone after the save, which writes back only what the bank holds.
    writeFile ("{\"version\":9,\"extra\":true,\"groups\":[" + groupJson ("G", { presetJson ("A"), presetJson ("B", 1, "tone") }) + "]}");

    auto bank = loadedBank();
    bank.addOrReplace ("G", "C", makeSnapshot (1.0f));
    ASSERT_TRUE (bank.saveToDefaultFile());

    EXPECT_TRUE (backups().isEmpty());
    const auto root = juce::JSON::parse (file);
    EXPECT_EQ ((int) root["version"], 1);
    EXPECT_FALSE (root.hasProperty ("extra"));
    EXPECT_EQ (flatNames (loadedBank()), (std::vector<juce::String>{ "G/A", "G/C" }));
}

TEST_F (UserPresetBankFile, UnreadableFileIsKeptByteForByteAsADatedBackup)
{
    const auto deeplyNested = "{\"groups\":" + std::string (200000, '[');
    // Takes the literal as an array, so sizeof counts zero bytes inside it and the -1 drops just
    // the terminator. Measuring with strlen would make the sample that begins with a zero byte
    // empty.
    const auto bytes = [] (const auto& literal)
    { return juce::MemoryBlock (literal, sizeof (literal) - 1); };
    const juce::MemoryBlock unreadable[] = {
        bytes ("{\"version\":1,\"groups\":[{\"name\":\"Mine\",\"presets\":[{\"name\":\"Kick\""),
        bytes ("[{\"name\":\"Mine\"}]"),
        bytes ("{\"groups\":{}}"),
        bytes ("\0\x01\xff\xfe garbage"),
        juce::MemoryBlock (deeplyNested.data(), deeplyNested.size()),
    };

    for (const auto& original : unreadable)
    {
        SCOPED_TRACE (original.toString());
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

        auto bank = loadedBank();
        EXPECT_TRUE (bank.groups.empty());
        bank.addOrReplace ("New", "Preset", makeSnapshot (1.0f));
        ASSERT_TRUE (bank.saveToDefaultFile());

        const auto backupFiles = backups();
        ASSERT_EQ (backupFiles.size(), 1);
        EXPECT_TRUE (std::regex_match (backupFiles[0].getFileName().toStdString(),
            std::regex (R"(user_presets\.unreadable-\d{8}-\d{6}\.json)")))
            << backupFiles[0].getFileName();
        EXPECT_EQ (contentOf (backupFiles[0]), original);
        // Two files, the new bank and the backup, so no temporary file has been left over.
        EXPECT_EQ (filesInFolder().size(), 2);
        EXPECT_EQ (flatNames (loadedBank()), (std::vector<juce::String>{ "New/Preset" }));

        // The next round expects exactly one backup with a plain time stamp in its name, which
        // this one could occupy if both fall in the same second.
        backupFiles[0].deleteFile();
    }
}

TEST_F (UserPresetBankFile, LaterBackupNeverOverwritesAnEarlierOne)
{
    const juce::String firstCorruption = "{\"groups\":[first", secondCorruption = "{\"groups\":[second";

    writeFile (firstCorruption);
    UserPresetBank first (file);
    first.loadFromDefaultFile();
    first.addOrReplace ("G", "One", makeSnapshot (1.0f));
    ASSERT_TRUE (first.saveToDefaultFile());

    // Both saves can fall within the same second and so ask for the same time stamp; the second
    // backup then has to take another name.
    writeFile (secondCorruption);
    UserPresetBank second (file);
    second.loadFromDefaultFile();
    second.addOrReplace ("G", "Two", makeSnapshot (2.0f));
    ASSERT_TRUE (second.saveToDefaultFile());

    juce::StringArray backedUp;

    for (const auto& backup : backups())
        backedUp.add (backup.loadFileAsString());

    // The order in which the folder lists its files is not fixed, so the contents are sorted
    // before comparing.
    backedUp.sort (false);
    EXPECT_EQ (backedUp, juce::StringArray (firstCorruption, secondCorruption));
    EXPECT_EQ (flatNames (loadedBank()), (std::vector<juce::String>{ "G/Two" }));
}

TEST_F (UserPresetBankFile, FileThatCannotBeReadIsBackedUpRatherThanOverwritten)
{
    writeFile (bankJson ({ groupJson ("Mine", { presetJson ("Kick") }) }));
    const auto before = contentOf (file);
    // Mode 0 prevents reading the file but not renaming it, which depends on the folder's
    // permissions. The bank can therefore keep aside a file whose content it never saw.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    // Root can read the file whatever its mode, and the test would then prove nothing.
    if (access (file.getFullPathName().toRawUTF8(), R_OK) == 0)
        KAVEX_RERUN_WITHOUT_FILE_MODE_OVERRIDE_OR_SKIP ("permissions do not stop this user from reading");

    auto bank = loadedBank();
    EXPECT_TRUE (bank.groups.empty());
    bank.addOrReplace ("New", "Preset", makeSnapshot (1.0f));
    ASSERT_TRUE (bank.saveToDefaultFile());

    const auto backupFiles = backups();
    ASSERT_EQ (backupFiles.size(), 1);
    // A renamed file keeps its mode, so reading has to be allowed again before the content can be
    // compared.
    ASSERT_EQ (chmod (backupFiles[0].getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (contentOf (backupFiles[0]), before);
}

TEST_F (UserPresetBankFile, EmptyOrMissingFileNeedsNoBackup)
{
    writeFile ("");
    UserPresetBank bank (file);
    bank.addOrReplace ("G", "A", makeSnapshot (1.0f));
    // An empty file has no content to keep, so the first save replaces it without a backup. The
    // second save goes over the valid file just written and needs none either.
    ASSERT_TRUE (bank.saveToDefaultFile());
    ASSERT_TRUE (bank.saveToDefaultFile());

    EXPECT_TRUE (backups().isEmpty());
    EXPECT_EQ (filesInFolder().size(), 1);
}

TEST_F (UserPresetBankFile, SaveFailsWhenTheFolderCannotExist)
{
    const auto blocker = folder.getChildFile ("kavex-torva");
    // An ordinary file takes the name of the parent folder, so the folder cannot be created. The
    // save must report failure without removing what is in the way.
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    UserPresetBank bank (blocker.getChildFile ("user_presets.json"));
    bank.addOrReplace ("G", "A", makeSnapshot (1.0f));

    EXPECT_FALSE (bank.saveToDefaultFile());
    EXPECT_EQ (blocker.loadFileAsString(), "a file where the folder should be");
    EXPECT_EQ (bank.flat.size(), 1u); // the preset stays in memory
}

TEST_F (UserPresetBankFile, SaveFailsInAReadOnlyFolderAndKeepsTheOldFile)
{
    // A corrupt file calls for a backup, so the save needs both to rename the old file and to
    // create a new one. Each requires write permission on the folder, and neither may be half
    // done.
    writeFile ("{\"groups\":[broken");
    const auto before = contentOf (file);
    ASSERT_TRUE (folder.setReadOnly (true));

    if (access (folder.getFullPathName().toRawUTF8(), W_OK) == 0)
        KAVEX_RERUN_WITHOUT_FILE_MODE_OVERRIDE_OR_SKIP ("permissions do not stop this user from writing");

    UserPresetBank bank (file);
    bank.addOrReplace ("G", "A", makeSnapshot (1.0f));

    EXPECT_FALSE (bank.saveToDefaultFile());
    EXPECT_EQ (contentOf (file), before);
    EXPECT_TRUE (backups().isEmpty());
}

namespace
{
// Makes writes beyond a few bytes fail as they would on a full disk; root included.
class FileSizeLimit
{
public:
    // The limit applies to the whole process, not just to the bank's file, so the object should
    // live only as long as the save under test.
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // By default SIGXFSZ ends the process. Ignoring it makes the write return an error
        // instead, which the code under test can handle.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // Only the soft limit is lowered; without privileges, a lowered hard limit could not be
        // raised again in the destructor.
        limited.rlim_cur = maxBytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler returns, so no write can meet the limit
        // with the default action in force.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    // False if the limit could not be set; a test has to check it, since saves would then succeed
    // as usual.
    bool active = false;

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (UserPresetBankFile, WriteCutShortLeavesThePreviousFileWhole)
{
    // Has to lie above the size of the old file and below that of the smaller bank, so that the
    // old content fits and both large saves are cut off.
    constexpr rlim_t limitBytes = 4096;
    UserPresetBank small (file);
    small.addOrReplace ("Old", "Preset", makeSnapshot (1.0f));

    // Banks of about 10 kB and 35 kB: a short write must be caught whether or not it
    // passes through a stream's buffer.
    for (const auto numPresets : { 60, 200 })
    {
        UserPresetBank large (file);

        for (int i = 0; i < numPresets; ++i)
            large.addOrReplace ("G", "Preset number " + juce::String (i), makeSnapshot ((float) i));

        // Over a corrupt file the save also owes a backup. A failed write must not leave the old
        // file moved aside, so both cases expect the same single, unchanged file.
        for (const auto previousIsValid : { true, false })
        {
            SCOPED_TRACE (juce::String (numPresets) + (previousIsValid ? " over a valid file" : " over a corrupt file"));

            if (previousIsValid)
                ASSERT_TRUE (small.saveToDefaultFile());
            else
                writeFile ("{\"groups\":[broken");

            const auto before = contentOf (file);
            ASSERT_LT (before.getSize(), limitBytes);

            // Declared outside the block so that the limit is gone before the checks read files or
            // print messages.
            bool saved = true;
            {
                const FileSizeLimit limit (limitBytes);
                ASSERT_TRUE (limit.active);
                saved = large.saveToDefaultFile();
            }

            EXPECT_FALSE (saved);
            EXPECT_EQ (contentOf (file), before);
            EXPECT_EQ (filesInFolder().size(), 1) << "no backup and no temporary file left behind";

            // The same save without the limit succeeds and exceeds it in size, which ties the
            // failure above to the limit.
            ASSERT_TRUE (large.saveToDefaultFile());
            EXPECT_GT (file.getSize(), (juce::int64) limitBytes);
            EXPECT_EQ (loadedBank().flat.size(), (std::size_t) numPresets);
            // The corrupt case has left a backup, which would spoil the file count of the next
            // round.
            file.deleteFile();
            for (const auto& backup : backups())
                backup.deleteFile();
        }
    }
}

TEST_F (UserPresetBankFile, BackupThatCannotBeMadeFailsTheSave)
{
    // The name itself fits the file system, but not with the backup's suffix added, so only
    // the move aside can fail.
    const auto longFile = folder.getChildFile (juce::String::repeatedString ("x", 225) + ".json");
    ASSERT_TRUE (longFile.replaceWithText ("{\"groups\":[broken"));
    const auto before = contentOf (longFile);

    UserPresetBank bank (longFile);
    bank.addOrReplace ("G", "A", makeSnapshot (1.0f));

    EXPECT_FALSE (bank.saveToDefaultFile());
    EXPECT_EQ (contentOf (longFile), before);
    EXPECT_EQ (filesInFolder().size(), 1);
}

namespace
{
UserPresetBank bankOfNames()
{
    // The groups are filled in directly because addOrReplace would put "C" into the first "Mine"
    // group. The flat list does not follow such a change by itself, so rebuildFlat has to be
    // called; it then reads Mine/A, Mine/B, Solo/S, Mine/C.
    UserPresetBank bank;
    bank.groups = { { "Mine", { { "A", {} }, { "B", {} } } }, { "Solo", { { "S", {} } } }, { "Mine", { { "C", {} } } } };
    bank.rebuildFlat();
    return bank;
}
} // namespace

// In place within its group; to another group at the end of the first group of that name
// (before "C", which the second "Mine" group holds), or a new group at the end; a group
// left empty goes; taken names, empty names and missing presets change nothing.
TEST (UserPresetBankChanges, RenameKeepsPlacesMovesGroupsAndRefusesTakenNames)
{
    struct Case
    {
        const char *group, *name, *newGroup, *newName;
        bool done;
        std::vector<juce::String> after;
    };
    // In the third case "S" lands at flat position 2, behind "B", and "Solo" disappears. In the
    // fifth, "C" counts as taken although it sits in the other "Mine" group: names must be free
    // across groups with the same name.
    const Case cases[]{
        { "Mine", "B", "Mine", "B2", true, { "Mine/A", "Mine/B2", "Solo/S", "Mine/C" } },
        { "Mine", "A", "Solo", "A", true, { "Mine/B", "Solo/S", "Solo/A", "Mine/C" } },
        { "Solo", "S", "Mine", "S", true, { "Mine/A", "Mine/B", "Mine/S", "Mine/C" } },
        { "Mine", "C", "New", "C", true, { "Mine/A", "Mine/B", "Solo/S", "New/C" } },
        { "Mine", "A", "Mine", "C", false, { "Mine/A", "Mine/B", "Solo/S", "Mine/C" } },
        { "Mine", "A", "Mine", "", false, { "Mine/A", "Mine/B", "Solo/S", "Mine/C" } },
        { "Mine", "Z", "Mine", "Y", false, { "Mine/A", "Mine/B", "Solo/S", "Mine/C" } },
    };

    for (const auto& c : cases)
    {
        auto bank = bankOfNames();
        EXPECT_EQ (bank.rename (c.group, c.name, c.newGroup, c.newName), c.done) << c.group << "/" << c.name;
        EXPECT_EQ (flatNames (bank), c.after) << c.group << "/" << c.name;
    }
}

TEST (UserPresetBankChanges, RemoveTakesThePresetAndAGroupLeftEmpty)
{
    auto bank = bankOfNames();
    EXPECT_TRUE (bank.remove ("Solo", "S"));
    EXPECT_EQ (bank.groups.size(), 2u);
    EXPECT_EQ (flatNames (bank), (std::vector<juce::String>{ "Mine/A", "Mine/B", "Mine/C" }));

    // The first "Mine" group has no "C", so the search has to go on to the second group of that
    // name.
    EXPECT_TRUE (bank.remove ("Mine", "C"));
    EXPECT_EQ (bank.groups.size(), 1u) << "the second Mine group was left empty";
    EXPECT_FALSE (bank.remove ("Mine", "C"));
    EXPECT_EQ (bank.findFlatIndex ("Mine", "B"), std::optional<std::size_t> (1));
    EXPECT_FALSE (bank.findFlatIndex ("Mine", "C").has_value());
}
