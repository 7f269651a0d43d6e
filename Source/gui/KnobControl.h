#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KavexTorvaAudioProcessor;

namespace kavex
{
// The rotary knob of a knob control. A plain drag turns it over kDragPixels for the whole
// range, a Shift-drag ten times finer (the change of Shift mid-drag takes effect from
// there on); the framework's Ctrl/Alt velocity mode stays as it is. A right-click opens
// the control's menu instead of starting a drag.
class KnobSlider : public juce::Slider
{
public:
    KnobSlider() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    static constexpr int kDragPixels = 250;
    static constexpr double kFineDragFactor = 10.0;

    std::function<void()> onPopupMenu;

private:
    bool isVelocityDrag (const juce::ModifierKeys&) const noexcept;

    juce::Point<float> lastDragPosition;
    // Unsnapped, so that fine drags shorter than one step of the range still add up.
    double dragProportion = 0.0;
    bool draggingHere = false;
};

// One of the six knobs with its caption: the knob bound to its parameter, its right-click
// menu ("Enter value...", "Reset to default", MIDI learn and forget), the field a value is
// typed into, and what a learned controller shows (a second pointer where the controller
// holds the sound, and "CC n" as the caption) while the parameter keeps its own value.
class KnobControl : public juce::Component
{
public:
    enum MenuItem
    {
        kEnterValueItem = 1,
        kResetToDefaultItem,
        kMidiLearnItem,
        kForgetControllerItem
    };

    // bubbleParent holds the value bubble shown while dragging and hovering.
    KnobControl (KavexTorvaAudioProcessor&, int learnSlot, const juce::String& caption, const juce::String& tooltip, juce::Component* bubbleParent);
    ~KnobControl() override;

    // The knob's and the caption's areas, in the parent's coordinates: the control takes
    // their union, so that neighbouring knobs overlap as their areas do.
    void setAreas (juce::Rectangle<int> knobArea, juce::Rectangle<int> captionArea);

    // Brings the caption and the second pointer in step with the learned controller.
    void refresh();

    // While the effect is bypassed the knob and its caption are drawn dimmed.
    void setDimmed (bool shouldBeDimmed);

    void showMenu();
    juce::PopupMenu createMenu() const;
    void handleMenuResult (int result);

    // Opens the field over the caption with the current value's text selected; what is
    // confirmed there is read in the parameter's units.
    void beginValueEntry();
    // Sets the parameter from typed text; false, and nothing changes, when it is no number.
    bool applyTypedValue (const juce::String& text);

    KnobSlider& getKnob() noexcept { return knob; }
    juce::Label& getCaption() noexcept { return caption; }
    juce::Label& getValueEntry() noexcept { return valueEntry; }

    static constexpr float kDimmedAlpha = 0.45f;

private:
    void resized() override;
    void setParameterPlainValue (float plainValue);

    KavexTorvaAudioProcessor& audioProcessor;
    const int slot;
    const juce::String captionText;
    juce::RangedAudioParameter& parameter;

    KnobSlider knob;
    juce::Label caption, valueEntry;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::Rectangle<int> knobArea, captionArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobControl)
};
} // namespace kavex
