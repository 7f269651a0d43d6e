/*
 * Finds artwork on disk and turns it into images, drawables and a typeface. A load function passes
 * its candidate paths to resolveAssetFile, hands the file found to a decoder and, where needed,
 * recolours, rotates or mirrors the result. Failure travels the same way, as an empty file, an
 * invalid image or a null pointer, so the steps need no error codes. The named loaders keep their
 * result, failures included, in a function-local static, so the files and working directory at the
 * first call decide what later calls return.
 */
#include "AssetLoaders.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kavex
{
namespace
{
const juce::String kLabelToneSvg{ "#d8c39a" };

// The argument must be in lower case already, as readAttributeForComparison delivers it; "#FFF"
// passed raw would not match.
bool isWhiteOrCurrentColour (const juce::String& lowerCaseValue)
{
    return lowerCaseValue == "currentcolor" || lowerCaseValue == "#fff" || lowerCaseValue == "#ffffff" || lowerCaseValue == "white";
}

// A missing attribute reads as an empty string, which matches no colour, so callers need no
// separate test for presence.
juce::String readAttributeForComparison (const juce::XmlElement& element, const char* name)
{
    return element.getStringAttribute (name).trim().toLowerCase();
}

// Parents are handled before their children, and the recursion goes as deep as the elements are
// nested.
void forElementAndDescendants (juce::XmlElement& element, void (*apply) (juce::XmlElement&))
{
    apply (element);

    for (auto* child : element.getChildIterator())
        forElementAndDescendants (*child, apply);
}

void recolourLogoElement (juce::XmlElement& element)
{
    const auto stroke = readAttributeForComparison (element, "stroke");
    const auto fill = readAttributeForComparison (element, "fill");
    const auto color = readAttributeForComparison (element, "color");

    if (isWhiteOrCurrentColour (stroke))
        element.setAttribute ("stroke", kLabelToneSvg);

    if (isWhiteOrCurrentColour (fill))
        element.setAttribute ("fill", kLabelToneSvg);

    // A white color attribute is left alone here, unlike a white stroke or fill.
    if (color == "currentcolor")
        element.setAttribute ("color", kLabelToneSvg);

    // Colours can also sit inside a style list, where they are replaced as text:
    // "fill:#fff;stroke:none" becomes "fill:#d8c39a;stroke:none". These replacements are
    // case-sensitive, unlike the attribute tests above. The tone itself contains none of the
    // searched words, so a later replacement cannot damage an earlier one.
    if (element.hasAttribute ("style"))
    {
        // Six-digit white before three-digit white, so the long form is replaced whole.
        const auto style = element.getStringAttribute ("style")
                               .replace ("currentColor", kLabelToneSvg)
                               .replace ("#ffffff", kLabelToneSvg)
                               .replace ("#fff", kLabelToneSvg)
                               .replace ("WHITE", kLabelToneSvg)
                               .replace ("white", kLabelToneSvg);
        element.setAttribute ("style", style);
    }
}

void recolourIconElement (juce::XmlElement& element)
{
    // An absent stroke stays absent and "none" stays "none"; setting either would draw outlines
    // the artwork does not have.
    if (element.hasAttribute ("stroke") && element.getStringAttribute ("stroke") != "none")
        element.setAttribute ("stroke", kLabelToneSvg);

    if (element.getStringAttribute ("fill") == "currentColor")
        element.setAttribute ("fill", kLabelToneSvg);
}

// An RGB source gets a result with an alpha channel, its pixels staying opaque; other formats are
// kept.
juce::Image::PixelFormat transformedFormat (const juce::Image& source)
{
    const auto format = source.getFormat();
    return format == juce::Image::RGB ? juce::Image::ARGB : format;
}

// Shared by the plain and the mirrored loader, so the file is read and turned once. An invalid
// image passes through the rotation unchanged.
const juce::Image& woodTexture()
{
    static const juce::Image texture = []
    {
        return rotateQuarterTurnClockwise (loadImageFile (resolveAssetFile (
            { "Assets/side-wood.png", "../assets/image-7d68841c-f031-4e74-82dc-6f99ba46682d.png" }, {})));
    }();
    return texture;
}

juce::Typeface::Ptr bodyMonoTypeface()
{
    static const juce::Typeface::Ptr monoTypeface = []
    {
        return loadTypefaceFile (resolveAssetFile (
            { "Assets/LibertadMono-Medium-.otf", "../assets/LibertadMono-Medium-.otf" }, {}));
    }();
    return monoTypeface;
}
} // namespace

//==============================================================================
juce::File getRunningExecutableFile()
{
#if JUCE_LINUX || JUCE_BSD
    // The framework names the Standalone by the loader's path resolved against the working
    // folder, which is wrong when the program was found through PATH; the kernel knows the
    // real file. In a plug-in the running program is the host, so its own module counts.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        if (const auto self = juce::File ("/proc/self/exe").getLinkedTarget(); self.existsAsFile())
            return self;
#endif

    // Reached on other platforms, inside a plug-in, and when the link does not lead to an existing
    // file.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::Array<juce::File> getAssetBaseFolders()
{
    // For a program at /opt/x/bin/app the first three folders are /opt/x/Resources,
    // /opt/x/bin/Resources and /opt/x/share/kavex-torva.
    const auto executableFolder = getRunningExecutableFile().getParentDirectory();

    juce::Array<juce::File> folders{ executableFolder.getSiblingFile ("Resources"),
        executableFolder.getChildFile ("Resources"),
        executableFolder.getSiblingFile ("share").getChildFile ("kavex-torva") };

#if JUCE_DEBUG
    // Lets a debug build run straight from the source tree; never relied on once installed.
    folders.add (juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory());
#endif

    // Last, so for the same candidate a file near the program wins over one in the folder the user
    // happened to start from.
    folders.add (juce::File::getCurrentWorkingDirectory());
    return folders;
}

juce::File resolveAssetFileIn (const juce::Array<juce::File>& baseFolders,
    std::initializer_list<juce::String> relativeCandidates,
    std::initializer_list<juce::String> absoluteCandidates)
{
    // The order of these loops sets the priority: "Assets/a.png" found in the last folder beats
    // "../assets/a.png" found in the first.
    for (const auto& candidate : relativeCandidates)
        for (const auto& base : baseFolders)
            if (const auto file = base.getChildFile (candidate); file.existsAsFile())
                return file;

    // juce::File expects a full path, so a relative entry in this list is skipped before a File is
    // made from it.
    for (const auto& candidate : absoluteCandidates)
        if (juce::File::isAbsolutePath (candidate))
            if (const juce::File file (candidate); file.existsAsFile())
                return file;

    // An empty File fails existsAsFile, so the result can go straight into the load functions
    // without a check.
    return {};
}

juce::File resolveAssetFile (std::initializer_list<juce::String> relativeCandidates,
    std::initializer_list<juce::String> absoluteCandidates)
{
    return resolveAssetFileIn (getAssetBaseFolders(), relativeCandidates, absoluteCandidates);
}

juce::Image loadImageFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return juce::ImageFileFormat::loadFrom (file);
}

std::unique_ptr<juce::Drawable> loadDrawableFile (const juce::File& file, SvgRecolouring recolour)
{
    if (! file.existsAsFile())
        return {};

    const auto element = juce::XmlDocument (file).getDocumentElement();

    if (element == nullptr)
        return {};

    // Recolouring has to come before the drawable is built, because the colours are read from the
    // XML at that point.
    if (recolour != nullptr)
        recolour (*element);

    // Null as well when the XML is well formed but its root is not an svg element.
    return juce::Drawable::createFromSVG (*element);
}

void recolourLogoSvg (juce::XmlElement& root)
{
    forElementAndDescendants (root, recolourLogoElement);
}

void recolourIconSvg (juce::XmlElement& root)
{
    forElementAndDescendants (root, recolourIconElement);
}

juce::Image rotateQuarterTurnClockwise (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const auto w = source.getWidth(), h = source.getHeight();
    // Width and height swap. A source 2 wide and 3 high gives a result 3 wide and 2 high: its
    // bottom-left pixel (0, 2) lands at (0, 0), its top-left (0, 0) at (2, 0).
    juce::Image result (transformedFormat (source), h, w, true, juce::NativeImageType());

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.setPixelAt (h - 1 - y, x, source.getPixelAt (x, y));

    return result;
}

juce::Image mirrorLeftRight (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const auto w = source.getWidth(), h = source.getHeight();
    // A separate image is needed: mirroring in place would overwrite the right half before it was
    // read. With a width of 4, columns 0, 1, 2, 3 go to 3, 2, 1, 0.
    juce::Image result (transformedFormat (source), w, h, true, juce::NativeImageType());

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.setPixelAt (w - 1 - x, y, source.getPixelAt (x, y));

    return result;
}

juce::Typeface::Ptr loadTypefaceFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data) || data.isEmpty())
        return {};

    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Font makeBodyMonoFont (juce::Typeface::Ptr typeface, float height, int styleFlags, float extraKerning)
{
    auto options = juce::FontOptions (height, styleFlags);

    // withTypeface returns a changed copy, hence the assignment. With a null typeface the options
    // keep the default face.
    if (typeface != nullptr)
        options = options.withTypeface (typeface);

    juce::Font font (options);
    // The kerning is a proportion of the font height: 0.1 at height 20 adds 2 units between
    // characters.
    font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font makeBodyMonoFont (float height, int styleFlags, float extraKerning)
{
    return makeBodyMonoFont (bodyMonoTypeface(), height, styleFlags, extraKerning);
}

//==============================================================================
juce::Image loadPanelBackgroundImage()
{
    static const juce::Image backgroundImage = []
    {
        return loadImageFile (resolveAssetFile ({ "Assets/torva-background.png", "../assets/torva-background.png" }, {}));
    }();
    // Copies of a juce::Image share their pixels, so painting into the returned image would change
    // the cached one for later callers.
    return backgroundImage;
}

juce::Image loadApplicationIconImage()
{
    // Beside the build's Standalone, and in the icon theme beside the installed artwork.
    static const juce::Image icon = []
    {
        // The second path is meant for the share/kavex-torva base folder, from which ".." leads to
        // share/icons.
        return loadImageFile (resolveAssetFile ({ "Icon/kavex-torva.png", "../icons/hicolor/256x256/apps/kavex-torva.png" }, {}));
    }();
    return icon;
}

juce::Image loadSideWoodTextureImage()
{
    return woodTexture();
}

juce::Image loadSideWoodTextureImageMirrored()
{
    // woodTexture fills its own static on demand, so either wood loader may be called first.
    static const juce::Image mirrored = []
    { return mirrorLeftRight (woodTexture()); }();
    return mirrored;
}

juce::Image loadSmallMappedKnobImage()
{
    static const juce::Image knobImage = []
    {
        return loadImageFile (resolveAssetFile ({ "Assets/hise_knob_small.png", "../assets/hise_knob_small.png" }, {}));
    }();
    return knobImage;
}

juce::Image loadBigMappedKnobImage()
{
    static const juce::Image knobImage = []
    {
        return loadImageFile (resolveAssetFile ({ "Assets/hise_knob_big.png", "../assets/hise_knob_big.png" }, {}));
    }();
    return knobImage;
}

// The static keeps ownership: callers must not delete the pointer, and changes made through it
// show wherever the same drawable is used. It is null when loading failed.
juce::Drawable* loadTorvaLogoDrawable()
{
    static const auto drawable = loadDrawableFile (
        resolveAssetFile ({ "Assets/kavex_torva.svg", "../kavex torva/Assets/kavex_torva.svg" }, {}),
        recolourLogoSvg);
    return drawable.get();
}

juce::Drawable* loadBrandMarkDrawable()
{
    // No recolouring function is passed, so the mark keeps the colours of its file.
    static const auto drawable = loadDrawableFile (
        resolveAssetFile ({ "Assets/brand_mark.svg", "../kavex torva/Assets/brand_mark.svg" }, {}));
    return drawable.get();
}

juce::Drawable* loadSettingsIconDrawable()
{
    static const auto drawable = loadDrawableFile (
        resolveAssetFile ({ "Assets/settings.svg", "../assets/settings.svg" }, {}),
        recolourIconSvg);
    return drawable.get();
}
} // namespace kavex
