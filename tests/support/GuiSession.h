#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a test that shows windows needs: the framework's GUI set up, and X errors made
// harmless. Outside an application the framework leaves Xlib's default handler in place,
// which ends the process on the first error, and a display without a window manager
// (the virtual one of CI) lacks atoms the framework writes window properties with.
namespace kavex::test
{
class GuiSession
{
public:
    GuiSession();

private:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace kavex::test
