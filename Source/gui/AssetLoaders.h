#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>

// Artwork found beside the program at run time. Every loader caches its result for the
// life of the process; a missing or unreadable file gives an invalid image or a null
// drawable, and the drawing code falls back to its own painted substitute.
namespace kavex
{
juce::File resolveAssetFile (std::initializer_list<juce::String> relativeCandidates,
    std::initializer_list<juce::String> absoluteCandidates);

juce::Image loadPanelBackgroundImage();
// The application's 256-pixel desktop icon, for the Standalone's window.
juce::Image loadApplicationIconImage();
juce::Image loadSideWoodTextureImage();
juce::Image loadSideWoodTextureImageMirrored();
juce::Image loadSmallMappedKnobImage();
juce::Image loadBigMappedKnobImage();

juce::Drawable* loadTorvaLogoDrawable();
juce::Drawable* loadBrandMarkDrawable();
juce::Drawable* loadSettingsIconDrawable();

// The one font factory: the bundled monospaced face when its file is found, otherwise
// the framework's default sans-serif at the same size and style.
juce::Font makeBodyMonoFont (float height, int styleFlags, float extraKerning);

//==============================================================================
// The uncached pieces the loaders are made of, usable on explicit folders and files.

// The folders relative candidates are tried against, in order: "Resources" beside the
// executable's folder (application bundles, the VST3 bundle's Contents, the build's
// Standalone), "Resources" inside the executable's own folder (the LV2 bundle holds its
// binary directly), "share/kavex-torva" beside it (the installed Standalone), the source
// tree in debug builds, and the working directory.
juce::Array<juce::File> getAssetBaseFolders();

// The program file itself in the Standalone, however it was started; the plug-in's own
// module in a host.
juce::File getRunningExecutableFile();

// Candidate-major search: each relative candidate is tried in every base folder before
// the next candidate; absolute candidates only when no relative one matched. Folders
// never count as a match.
juce::File resolveAssetFileIn (const juce::Array<juce::File>& baseFolders,
    std::initializer_list<juce::String> relativeCandidates,
    std::initializer_list<juce::String> absoluteCandidates);

juce::Image loadImageFile (const juce::File&);

using SvgRecolouring = void (*) (juce::XmlElement&);
std::unique_ptr<juce::Drawable> loadDrawableFile (const juce::File&, SvgRecolouring recolour = nullptr);

// White and current-colour paint of the word-mark becomes the label tone; applied to the
// element and then to all its descendants.
void recolourLogoSvg (juce::XmlElement&);

// Every stroke of the gear icon, and fills left to the current colour, become the label tone.
void recolourIconSvg (juce::XmlElement&);

// R (h - 1 - y, x) = S (x, y): the source's left column becomes the top row.
juce::Image rotateQuarterTurnClockwise (const juce::Image&);
juce::Image mirrorLeftRight (const juce::Image&);

// Null when the file is missing, empty or not a font.
juce::Typeface::Ptr loadTypefaceFile (const juce::File&);
juce::Font makeBodyMonoFont (juce::Typeface::Ptr typeface, float height, int styleFlags, float extraKerning);
} // namespace kavex
