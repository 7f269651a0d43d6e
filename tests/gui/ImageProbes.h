#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Small helpers for checking drawings in pixels.
namespace kavex::test
{
inline juce::Image makeCanvas (int width, int height, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), background);
    return image;
}

inline juce::Image render (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = makeCanvas (width, height, background);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// The largest difference of any channel, alpha included.
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
        std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline juce::File assetFolder()
{
    return juce::File (KAVEX_TEST_ASSET_DIR);
}

// Leaves a render in the build folder for a person to look at.
inline void saveRender (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (KAVEX_TEST_RENDER_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    const auto temporary = file.getSiblingFile (name + ".png.part" + juce::String (juce::Random::getSystemRandom().nextInt()));
    {
        juce::FileOutputStream out (temporary);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    temporary.moveFileTo (file);
}
} // namespace kavex::test
