/*
 * Feeds two level displays: a 16 ms timer in each copies the processor's current levels into the
 * component's own members and asks for a repaint, so the values to show stay fixed between ticks.
 */
#include "TorvaHeroComponent.h"
#include "VUMeterComponent.h"

#include "../PluginProcessor.h"

// Placeholder definitions until the visual style lands.
VUMeterComponent::VUMeterComponent (KavexTorvaAudioProcessor& p) : audioProcessor (p) { startTimer (16); }
VUMeterComponent::~VUMeterComponent() = default;
void VUMeterComponent::paint (juce::Graphics&) {}
void VUMeterComponent::timerCallback()
{
    // Separate loads, so the two values need not belong to the same moment.
    displayedInputLevel = audioProcessor.inputLevel.load();
    displayedOutputLevel = audioProcessor.outputLevel.load();
    repaint();
}

TorvaHeroComponent::TorvaHeroComponent (KavexTorvaAudioProcessor& p) : audioProcessor (p) { startTimer (16); }
TorvaHeroComponent::~TorvaHeroComponent() = default;
void TorvaHeroComponent::paint (juce::Graphics&) {}
void TorvaHeroComponent::timerCallback()
{
    displayedHeat = audioProcessor.heatLevel.load();
    displayedInputLevel = audioProcessor.inputLevel.load();
    repaint();
}
