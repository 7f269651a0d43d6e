#pragma once

#include "support/EditorRig.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What a test that shows windows of its own needs: the window manager's atoms on the
// display (see primeWindowManagerAtoms), then the framework's GUI.
namespace kavex::test
{
class GuiSession
{
private:
    bool atomsPrimed = primeWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace kavex::test
