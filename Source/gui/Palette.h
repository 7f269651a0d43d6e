#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's shared colours. Drawing code elsewhere writes its other colours as
// literal ARGB values; only these are used by name.
namespace kavex
{
inline const juce::Colour kPanel{ 0xff111317 };
inline const juce::Colour kPanelOutline{ 0xff3a3f46 };
inline const juce::Colour kPanelInner{ 0xff050608 };
inline const juce::Colour kTextMain{ 0xffefe8da };
inline const juce::Colour kLabelTone{ 0xffd8c39a };
inline const juce::Colour kAccentOrange{ 0xffd07f3c };
inline const juce::Colour kAccentRed{ 0xffe6592d };
inline const juce::Colour kWoodDark{ 0xff5f3417 };
inline const juce::Colour kWoodLight{ 0xffb56932 };
inline const juce::Colour kBackground{ 0xffffffff };
} // namespace kavex
