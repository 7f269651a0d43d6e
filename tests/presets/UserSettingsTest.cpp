/*
 * Checks that the settings file is read with defaults for missing or unsuitable values, and that a
 * change rewrites one key and keeps the others. The fixture holds one settings object on a file in
 * its own folder; a second object on the same file stands in for another running instance. A table
 * of file contents covers the reading rules, and the last test checks where the default file lies.
 */
#include <gtest/gtest.h>

#include "presets/UserPresetBank.h"
#include "presets/UserSettings.h"
#include "support/EditorRig.h"
#include "support/TemporaryFolder.h"

using kavex::test::TemporaryFolder;

namespace
{
class UserSettingsFile : public ::testing::Test
{
protected:
    juce::var readBack() const { return juce::JSON::parse (file.loadFileAsString()); }

    // Order matters: the file path comes from the folder, and the settings object is built from
    // that path.
    TemporaryFolder folder;
    juce::File file = folder.getChildFile ("settings.json");
    UserSettings settings{ file };
};

TEST_F (UserSettingsFile, WithoutAFileTheUpdateCheckIsOnAndThereIsNoDefaultZoom)
{
    EXPECT_TRUE (settings.isUpdateCheckEnabled());
    EXPECT_FALSE (settings.getDefaultZoomPercent().has_value());
    EXPECT_FALSE (file.exists()) << "reading writes nothing";
}

TEST_F (UserSettingsFile, EachChangeKeepsWhatAnotherInstanceWroteMeanwhile)
{
    UserSettings other (file);

    ASSERT_TRUE (settings.setDefaultZoomPercent (150));
    ASSERT_TRUE (other.setUpdateCheckEnabled (false));

    // This object existed before the other one wrote, so it must look at the file again rather
    // than answer from values it read earlier. The zoom also shows that the other object's change
    // kept it.
    EXPECT_EQ (settings.getDefaultZoomPercent(), 150);
    EXPECT_FALSE (settings.isUpdateCheckEnabled());

    ASSERT_TRUE (other.setDefaultZoomPercent (75));
    EXPECT_EQ (settings.getDefaultZoomPercent(), 75);
    EXPECT_FALSE (settings.isUpdateCheckEnabled());

    // The file itself, as another program would read it.
    const auto json = readBack();
    EXPECT_EQ ((int) json["defaultZoom"], 75);
    EXPECT_EQ (json["checkForUpdates"], juce::var (false));
}

TEST_F (UserSettingsFile, KeysOfALaterVersionSurviveAChange)
{
    ASSERT_TRUE (file.replaceWithText (R"({"theme": "dark", "defaultZoom": 125})"));
    ASSERT_TRUE (settings.setUpdateCheckEnabled (false));

    const auto json = readBack();
    EXPECT_EQ (json["theme"].toString(), "dark");
    EXPECT_EQ ((int) json["defaultZoom"], 125);
    EXPECT_EQ (json["checkForUpdates"], juce::var (false));
}

struct FileContent
{
    // Becomes part of the test's name, so it must be unique and use only letters and digits.
    const char* name;
    const char* text;
    std::optional<int> zoom;
    bool updateCheck;
};

class UserSettingsContent : public ::testing::TestWithParam<FileContent>
{
};

TEST_P (UserSettingsContent, ReadsOnlyWhatItCanTrust)
{
    const auto& content = GetParam();
    const TemporaryFolder folder;
    const auto file = folder.getChildFile ("settings.json");
    ASSERT_TRUE (file.replaceWithText (content.text));
    const UserSettings settings (file);

    EXPECT_EQ (settings.getDefaultZoomPercent(), content.zoom);
    EXPECT_EQ (settings.isUpdateCheckEnabled(), content.updateCheck);
}

// A zoom in quotes is ignored here, whereas the preset bank reads numbers from strings. Unsuitable
// zooms give no value at all, not a rounded or limited one.
INSTANTIATE_TEST_SUITE_P (Files, UserSettingsContent,
    ::testing::Values (
        FileContent{ "BothSet", R"({"defaultZoom": 200, "checkForUpdates": false})", 200, false },
        FileContent{ "ExplicitlyOn", R"({"checkForUpdates": true})", std::nullopt, true },
        // Only a real false turns the check off.
        FileContent{ "ZeroIsNotFalse", R"({"checkForUpdates": 0})", std::nullopt, true },
        FileContent{ "FractionalZoom", R"({"defaultZoom": 137.5})", std::nullopt, true },
        FileContent{ "ZoomAsText", R"({"defaultZoom": "150"})", std::nullopt, true },
        FileContent{ "NegativeZoom", R"({"defaultZoom": -100})", std::nullopt, true },
        FileContent{ "NotJson", "defaultZoom=150", std::nullopt, true },
        FileContent{ "AnArray", "[false]", std::nullopt, true },
        FileContent{ "Empty", "", std::nullopt, true }),
    [] (const ::testing::TestParamInfo<FileContent>& info)
    { return std::string (info.param.name); });

TEST_F (UserSettingsFile, AnUnreadableFileIsReplacedByTheNextChange)
{
    // Unlike the preset bank, a change succeeds over broken content and starts again from the
    // defaults.
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    ASSERT_TRUE (settings.setDefaultZoomPercent (125));

    EXPECT_EQ (settings.getDefaultZoomPercent(), 125);
    EXPECT_TRUE (settings.isUpdateCheckEnabled());
}

TEST (UserSettingsLocation, IsBesideTheUserPresetFile)
{
    // Used only for its unique path, which serves as a folder here.
    const juce::TemporaryFile home;
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    kavex::test::useConfigFolder (home.getFile());

    EXPECT_EQ (UserSettings::getDefaultFile().getFileName(), "settings.json");
    EXPECT_EQ (UserSettings::getDefaultFile().getParentDirectory(), UserPresetBank::getDefaultFile().getParentDirectory());
    EXPECT_TRUE (UserSettings::getDefaultFile().isAChildOf (home.getFile()));

    // The folder now has content, which deleting it as a single file would not remove.
    home.getFile().deleteRecursively();
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}
} // namespace
