#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kavex
{
// Gives the native window that holds a component the application's icon, which taskbars
// and window switchers show: the framework's standalone window sets none. Follows the
// component into whatever top-level window holds it, and sets the icon again whenever that
// window's native peer is made afresh (as a change of title bar does).
class StandaloneWindowIcon : private juce::ComponentListener
{
public:
    StandaloneWindowIcon (juce::Component& component, juce::Image icon);
    ~StandaloneWindowIcon() override;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void apply();

    juce::Component& component;
    const juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE (StandaloneWindowIcon)
};
} // namespace kavex
