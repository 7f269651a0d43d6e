#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one look and feel of the editor, its tooltip window, its popup menus and the
// save-preset dialog. Drawing is chosen by the component's id.
class KavexTorvaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KavexTorvaLookAndFeel() = default;
    ~KavexTorvaLookAndFeel() override = default;
};
