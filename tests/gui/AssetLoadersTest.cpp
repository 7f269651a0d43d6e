/*
 * Exercises the artwork helpers: finding asset files, recolouring SVGs, turning the wood texture,
 * and loading fonts, images and drawings. The search tests build a throwaway folder tree, fill it
 * with small files and check which one the resolver returns for a given order of bases and
 * candidates. The recolouring tests change a parsed SVG in place and read single attributes back,
 * while the texture tests give each pixel a colour that encodes its position. The staged artwork
 * tests, like the first font test, read real files from the test asset folder, so they need that
 * folder to be in place.
 */
#include "gui/AssetLoaders.h"
#include "gui/RotaryKnob.h"

#include "gui/ImageProbes.h"

#include <gtest/gtest.h>

namespace
{
// resources/, project/ and work/ side by side in a fresh temporary folder.
class AssetTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name and creates nothing on disk, so the folder has
        // to be made in a separate step.
        root = juce::File::createTempFile ("kavex-assets");
        ASSERT_TRUE (root.createDirectory());
    }

    // GoogleTest runs this even after a fatal failure in SetUp or in the test body, so the tree is
    // removed either way.
    void TearDown() override { root.deleteRecursively(); }

    // Creates the missing parent folders, then writes the file's own relative path into it as
    // content. The checks are EXPECT because ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    juce::File put (const juce::String& relativePath)
    {
        auto file = root.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (relativePath));
        return file;
    }

    // The order is the search priority: resources first, work last. None of the three folders
    // exists until put() writes below it, so the resolver also meets bases that are not there.
    juce::Array<juce::File> bases() const
    {
        return { root.getChildFile ("resources"), root.getChildFile ("project"), root.getChildFile ("work") };
    }

    juce::File root;
};

// The second candidate climbs out of its base, so from resources, project or work alike it leads
// to the same assets folder directly under the root.
const std::initializer_list<juce::String> kWoodCandidates{ "Assets/side-wood.png",
    "../assets/image-7d68841c-f031-4e74-82dc-6f99ba46682d.png" };

TEST_F (AssetTree, ResourcesCopyWinsOverTheWorkingDirectory)
{
    const auto inResources = put ("resources/Assets/side-wood.png");
    // Both copies match the first candidate, so only the order of the bases can decide between
    // them.
    put ("work/Assets/side-wood.png");

    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), kWoodCandidates, {}), inResources);
}

TEST_F (AssetTree, SecondCandidateIsUsedOnlyWhenTheFirstIsMissingEverywhere)
{
    const auto second = put ("assets/image-7d68841c-f031-4e74-82dc-6f99ba46682d.png");
    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), kWoodCandidates, {}), second);

    // The first candidate in the last base still beats the second one found in the first base.
    const auto first = put ("work/Assets/side-wood.png");
    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), kWoodCandidates, {}), first);
}

TEST_F (AssetTree, AFolderWithTheAssetsNameDoesNotCount)
{
    // The folder sits in the first base, where a plain check for existence would stop. The real
    // file is in the last base, so finding it shows that the search went on.
    ASSERT_TRUE (root.getChildFile ("resources/Assets/hise_knob_big.png").createDirectory());
    const auto real = put ("work/Assets/hise_knob_big.png");

    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), { "Assets/hise_knob_big.png" }, {}), real);
}

TEST_F (AssetTree, AbsoluteCandidatesOnlyWhenNoRelativeOneMatchesAndNothingGivesAnEmptyFile)
{
    // No base contains the elsewhere folder, so this file can be reached only through the list of
    // absolute paths.
    const auto absolute = put ("elsewhere/logo.svg");
    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), { "Assets/kavex_torva.svg" }, { absolute.getFullPathName() }), absolute);

    // The absolute file still exists at this point, so the result shows precedence and not merely
    // a fallback.
    const auto relative = put ("project/Assets/kavex_torva.svg");
    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), { "Assets/kavex_torva.svg" }, { absolute.getFullPathName() }), relative);

    EXPECT_EQ (kavex::resolveAssetFileIn (bases(), { "Assets/missing.svg" }, { root.getChildFile ("none.svg").getFullPathName() }), juce::File());
}

TEST (AssetBaseFolders, ResourcesBesideAndInsideTheBinaryFolderFirstWorkingDirectoryLast)
{
    const auto folders = kavex::getAssetBaseFolders();
    const auto binaryFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // Four entries at least, so that the working directory checked as the last one is not also one
    // of the three checked by index. Further folders may lie in between.
    ASSERT_GE (folders.size(), 4);
    EXPECT_EQ (folders[0], binaryFolder.getSiblingFile ("Resources"));
    EXPECT_EQ (folders[1], binaryFolder.getChildFile ("Resources"));
    EXPECT_EQ (folders[2], binaryFolder.getParentDirectory().getChildFile ("share/kavex-torva"));
    EXPECT_EQ (folders.getLast(), juce::File::getCurrentWorkingDirectory());
}

//==============================================================================
struct RecolourCase
{
    const char* element;
    const char* attribute;
    const char* expected; // nullptr: the attribute is absent afterwards
};

// Places the element two levels below the root, so a recolouring that does not descend leaves it
// unchanged. A missing attribute comes back as a marker text, which keeps it apart from one that
// is present but empty.
juce::String recoloured (const RecolourCase& c, kavex::SvgRecolouring recolour)
{
    auto root = juce::parseXML (juce::String ("<svg><g>") + c.element + "</g></svg>");
    EXPECT_NE (root, nullptr);
    recolour (*root);
    const auto* element = root->getChildElement (0)->getChildElement (0);
    return element->hasAttribute (c.attribute) ? element->getStringAttribute (c.attribute) : juce::String ("<absent>");
}

TEST (LogoRecolouring, WhiteAndCurrentColourTakeTheLabelTone)
{
    // Fill and stroke attributes are compared as whole values, ignoring case and surrounding
    // blanks: "White " matches, while #fff5e1 stays although it begins with #fff. The color
    // attribute follows currentColor only, so white stays there. Within a style text, white and
    // WHITE are replaced but White is not.
    const RecolourCase cases[] = {
        { R"(<path fill="White "/>)", "fill", "#d8c39a" },
        { R"(<path stroke="#FFF"/>)", "stroke", "#d8c39a" },
        { R"(<path stroke=" #ffffff"/>)", "stroke", "#d8c39a" },
        { R"(<path fill="currentColor"/>)", "fill", "#d8c39a" },
        { R"(<path stroke="CurrentColor"/>)", "stroke", "#d8c39a" },
        { R"(<path stroke="none"/>)", "stroke", "none" },
        { R"(<path fill="#ff0000"/>)", "fill", "#ff0000" },
        { R"(<path fill="#fff5e1"/>)", "fill", "#fff5e1" },
        { R"(<path color="currentColor"/>)", "color", "#d8c39a" },
        { R"(<path color="white"/>)", "color", "white" },
        { R"(<path/>)", "fill", "<absent>" },
        { R"(<path style="fill:#fff;stroke:#000"/>)", "style", "fill:#d8c39a;stroke:#000" },
        { R"(<path style="fill:#ffffff"/>)", "style", "fill:#d8c39a" },
        { R"(<path style="fill:#fff5e1"/>)", "style", "fill:#d8c39a5e1" },
        { R"(<path style="fill:White"/>)", "style", "fill:White" },
        { R"(<path style="fill:WHITE;stroke:white"/>)", "style", "fill:#d8c39a;stroke:#d8c39a" },
        { R"(<path style="stroke:currentColor"/>)", "style", "stroke:#d8c39a" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (recoloured (c, kavex::recolourLogoSvg), juce::String (c.expected)) << c.element;
}

TEST (LogoRecolouring, ReachesTheRootAndEveryDescendant)
{
    // Covers the depths the table does not: an attribute on the root itself and one three levels
    // down.
    auto root = juce::parseXML (R"(<svg fill="#fff"><g><g><path stroke="white"/></g></g></svg>)");
    kavex::recolourLogoSvg (*root);
    EXPECT_EQ (root->getStringAttribute ("fill"), "#d8c39a");
    EXPECT_EQ (root->getChildElement (0)->getChildElement (0)->getChildElement (0)->getStringAttribute ("stroke"), "#d8c39a");
}

TEST (IconRecolouring, EveryStrokeButNoneAndOnlyCurrentColourFills)
{
    // Here currentColor has to match in exact case, unlike in the logo: currentcolor stays. The
    // last row checks that a path without a stroke is not given one.
    const RecolourCase cases[] = {
        { R"(<path stroke="black"/>)", "stroke", "#d8c39a" },
        { R"(<path stroke="currentColor"/>)", "stroke", "#d8c39a" },
        { R"(<path stroke="none"/>)", "stroke", "none" },
        { R"(<path fill="currentColor"/>)", "fill", "#d8c39a" },
        { R"(<path fill="currentcolor"/>)", "fill", "currentcolor" },
        { R"(<path fill="black"/>)", "fill", "black" },
        { R"(<path fill="none"/>)", "stroke", "<absent>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (recoloured (c, kavex::recolourIconSvg), juce::String (c.expected)) << c.element;
}

//==============================================================================
juce::Colour codeFor (int x, int y)
{
    // Packs a position into an opaque colour: x in red, y split over green and blue because 300
    // rows do not fit into 8 bits. Row 299 becomes green 43 and blue 1, so it cannot be mistaken
    // for row 43. x must stay below 256.
    return juce::Colour ((juce::uint8) x, (juce::uint8) (y % 256), (juce::uint8) (y / 256));
}

TEST (WoodTexture, QuarterTurnClockwiseThenMirror)
{
    // The sides differ so that a turn which fails to swap them shows up. The pixels start
    // uncleared, which is fine as the loops write every one, and the software image type keeps
    // them in ordinary memory.
    juce::Image source (juce::Image::RGB, 40, 300, false, juce::SoftwareImageType());
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixelAt (x, y, codeFor (x, y));

    const auto turned = kavex::rotateQuarterTurnClockwise (source);
    ASSERT_EQ (turned.getWidth(), 300);
    ASSERT_EQ (turned.getHeight(), 40);
    EXPECT_EQ (turned.getFormat(), juce::Image::ARGB);

    // The source's bottom-left pixel lands top-left; its left column becomes the top row.
    EXPECT_EQ (turned.getPixelAt (0, 0), codeFor (0, 299));
    EXPECT_EQ (turned.getPixelAt (299, 0), codeFor (0, 0));
    EXPECT_EQ (turned.getPixelAt (0, 39), codeFor (39, 299));
    // The turn maps target (x, y) to source (y, 299 - x), so (100, 7) reads column 7 of row 299 -
    // 100 = 199.
    EXPECT_EQ (turned.getPixelAt (100, 7), codeFor (7, 199));

    const auto mirrored = kavex::mirrorLeftRight (turned);
    ASSERT_EQ (mirrored.getWidth(), 300);
    ASSERT_EQ (mirrored.getHeight(), 40);
    EXPECT_EQ (mirrored.getPixelAt (299, 0), turned.getPixelAt (0, 0));
    EXPECT_EQ (mirrored.getPixelAt (0, 39), turned.getPixelAt (299, 39));
    // Mirroring keeps the row and maps x to 299 - x, so 120 reads from 179.
    EXPECT_EQ (mirrored.getPixelAt (120, 13), turned.getPixelAt (179, 13));

    EXPECT_FALSE (kavex::rotateQuarterTurnClockwise ({}).isValid());
    EXPECT_FALSE (kavex::mirrorLeftRight ({}).isValid());
}

//==============================================================================
TEST (BodyFont, LoadedFaceAsItIsWhenTheFileIsThere)
{
    const auto face = kavex::loadTypefaceFile (kavex::test::assetFolder().getChildFile ("LibertadMono-Medium-.otf"));
    ASSERT_NE (face, nullptr);

    // Bold is requested on purpose: with a loaded face the style flag has to be dropped, while
    // height and kerning still apply.
    const auto font = kavex::makeBodyMonoFont (face, 11.0f, juce::Font::bold, 0.02f);
    EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    EXPECT_EQ (font.getTypefaceName(), face->getName());
    EXPECT_TRUE (font.getTypefaceName().containsIgnoreCase ("Mono"));
    EXPECT_FALSE (font.isBold());
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.02f);

    // Monospaced: a narrow and a wide glyph take the same advance.
    EXPECT_NEAR (juce::GlyphArrangement::getStringWidth (font, "iiii"), juce::GlyphArrangement::getStringWidth (font, "WWWW"), 0.01);
}

TEST (BodyFont, DefaultSansSerifWhenTheFileIsMissingOrEmpty)
{
    // TemporaryFile only reserves a name and deletes the file when it goes out of scope; create()
    // below makes it exist with zero bytes.
    const juce::TemporaryFile empty;
    ASSERT_TRUE (empty.getFile().create());

    EXPECT_EQ (kavex::loadTypefaceFile (juce::File::getCurrentWorkingDirectory().getChildFile ("no-such-font.otf")), nullptr);
    EXPECT_EQ (kavex::loadTypefaceFile (empty.getFile()), nullptr);

    // Without a face the same bold request does take effect, on the default sans-serif font.
    const auto font = kavex::makeBodyMonoFont (nullptr, 11.0f, juce::Font::bold, 0.02f);
    EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.02f);
}

//==============================================================================
// The artwork the build stages beside the program fits what the drawing code expects.
TEST (StagedArtwork, ImagesHaveTheSizesAndLayoutsTheEditorDrawsWith)
{
    const auto folder = kavex::test::assetFolder();

    const auto panel = kavex::loadImageFile (folder.getChildFile ("torva-background.png"));
    // These lower bounds also catch a failed load, since an invalid image has width and height 0.
    EXPECT_GE (panel.getWidth(), 842);
    EXPECT_GE (panel.getHeight(), 260);

    // After the loader's quarter turn the wood covers a whole 24-px cheek without a vertical repeat.
    const auto wood = kavex::rotateQuarterTurnClockwise (kavex::loadImageFile (folder.getChildFile ("side-wood.png")));
    EXPECT_GE (wood.getWidth(), 24);
    EXPECT_GE (wood.getHeight(), 260);

    const struct
    {
        const char* name;
        int frameSize;
    } strips[] = { { "hise_knob_big.png", 224 }, { "hise_knob_small.png", 200 } };

    for (const auto& s : strips)
    {
        const auto image = kavex::loadImageFile (folder.getChildFile (s.name));
        const auto strip = kavex::describeFilmStrip (image.getWidth(), image.getHeight());
        EXPECT_EQ (strip.layout, kavex::FilmStrip::Layout::vertical) << s.name;
        EXPECT_EQ (strip.frameSize, s.frameSize) << s.name;
        EXPECT_GE (strip.numFrames, 101) << s.name;
        // With square frames stacked vertically, a remainder would mean a cut-off frame at the
        // end. For example, 101 frames of 224 pixels need a height of 22624.
        EXPECT_EQ (image.getHeight() % image.getWidth(), 0) << s.name;
    }
}

TEST (StagedArtwork, DrawingsParseAndTheLogoTakesTheLabelTone)
{
    const auto folder = kavex::test::assetFolder();
    EXPECT_NE (kavex::loadDrawableFile (folder.getChildFile ("brand_mark.svg")), nullptr);
    EXPECT_NE (kavex::loadDrawableFile (folder.getChildFile ("settings.svg"), kavex::recolourIconSvg), nullptr);

    const auto logo = kavex::loadDrawableFile (folder.getChildFile ("kavex_torva.svg"), kavex::recolourLogoSvg);
    ASSERT_NE (logo, nullptr);

    // Black has zero brightness, so the background falls below the threshold in the count that
    // follows.
    const auto image = kavex::test::render (360, 100, juce::Colours::black, [&] (juce::Graphics& g)
        { logo->drawWithin (g, { 0.0f, 0.0f, 360.0f, 100.0f }, juce::RectanglePlacement::centred, 1.0f); });

    // Hue is compared instead of the exact colour because antialiased edges blend with black,
    // which darkens the tone but keeps its hue apart from rounding. Very dark pixels, where that
    // rounding weighs most, are left out by the 0.3 limit.
    int labelTonePixels = 0, otherLitPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getBrightness() > 0.3f)
                ++(std::abs (c.getHue() - juce::Colour (0xffd8c39a).getHue()) < 0.02f ? labelTonePixels : otherLitPixels);

    // The minimum keeps an empty drawing from passing, as it would also have no pixels of another
    // colour.
    EXPECT_GT (labelTonePixels, 1000);
    EXPECT_EQ (otherLitPixels, 0);
}

TEST (StagedArtwork, LoadersReturnNothingRatherThanFailWhenAFileIsMissing)
{
    const auto missing = juce::File::getCurrentWorkingDirectory().getChildFile ("no-such-asset.png");
    EXPECT_FALSE (kavex::loadImageFile (missing).isValid());
    EXPECT_EQ (kavex::loadDrawableFile (missing.withFileExtension ("svg")), nullptr);

    // The name ends in .svg and the file exists, so only its content can be the reason for the
    // null result.
    const juce::TemporaryFile notXml (".svg");
    ASSERT_TRUE (notXml.getFile().replaceWithText ("not a drawing"));
    EXPECT_EQ (kavex::loadDrawableFile (notXml.getFile()), nullptr);
}
} // namespace
