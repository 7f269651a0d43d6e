#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

// Artwork found beside the program at run time. Every loader caches its result for the
// life of the process; a missing or unreadable file gives an invalid image or a null
// drawable, and the drawing code falls back to its own painted substitute.
namespace kavex
{
juce::File resolveAssetFile (std::initializer_list<juce::String> relativeCandidates,
                             std::initializer_list<juce::String> absoluteCandidates);

juce::Image loadPanelBackgroundImage();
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
} // namespace kavex
