#include "AssetLoaders.h"

// Placeholder definitions until the visual style lands: everything reports "missing",
// so callers exercise their fallbacks.
namespace kavex
{
juce::File resolveAssetFile (std::initializer_list<juce::String>, std::initializer_list<juce::String>) { return {}; }
juce::Image loadPanelBackgroundImage() { return {}; }
juce::Image loadSideWoodTextureImage() { return {}; }
juce::Image loadSideWoodTextureImageMirrored() { return {}; }
juce::Image loadSmallMappedKnobImage() { return {}; }
juce::Image loadBigMappedKnobImage() { return {}; }
juce::Drawable* loadTorvaLogoDrawable() { return nullptr; }
juce::Drawable* loadBrandMarkDrawable() { return nullptr; }
juce::Drawable* loadSettingsIconDrawable() { return nullptr; }

juce::Font makeBodyMonoFont (float height, int styleFlags, float extraKerning)
{
    juce::Font font (juce::FontOptions (height, styleFlags));
    font.setExtraKerningFactor (extraKerning);
    return font;
}
} // namespace kavex
