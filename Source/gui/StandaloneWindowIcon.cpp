#include "StandaloneWindowIcon.h"

namespace kavex
{
StandaloneWindowIcon::StandaloneWindowIcon (juce::Component& c, juce::Image image)
    : component (c), icon (std::move (image))
{
    component.addComponentListener (this);
    apply();
}

StandaloneWindowIcon::~StandaloneWindowIcon()
{
    component.removeComponentListener (this);
}

void StandaloneWindowIcon::componentParentHierarchyChanged (juce::Component&)
{
    apply();
}

void StandaloneWindowIcon::apply()
{
    // Each time: the hierarchy changes only when the window is made or its peer replaced.
    if (auto* peer = component.getPeer(); peer != nullptr && icon.isValid())
        peer->setIcon (icon);
}
} // namespace kavex
