/*
 * Joins one parameter's knob with its caption, its context menu and a text field that appears over
 * the caption. Drags pass through KnobSlider and reach the parameter by the slider attachment,
 * while typed values and resets go through setParameterPlainValue. The processor holds the MIDI
 * learn state; refresh reads it and shows it in the caption and in a property of the knob, which
 * the look and feel reads when it paints. A change made elsewhere shows only once refresh runs
 * again.
 */
#include "KnobControl.h"

#include "ComponentIds.h"
#include "Palette.h"
#include "RotaryKnob.h"

#include "../Parameters.h"
#include "../PluginProcessor.h"

namespace kavex
{
namespace
{
const juce::Colour kBubbleText{ 0xffd8c39a };
const juce::Colour kBubbleBackground{ 0xfa2f3338 };
const juce::Colour kLearnedCaption{ 0xff7fd6ff };
} // namespace

//==============================================================================
bool KnobSlider::isVelocityDrag (const juce::ModifierKeys& mods) const noexcept
{
    // The framework's own test: velocity mode while Ctrl, Alt or Cmd is held.
    return getVelocityBasedMode() != mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // The base class is not told of this press, and clearing the flag makes mouseDrag ignore
        // any movement that follows, so opening the menu cannot turn the knob.
        draggingHere = false;

        if (onPopupMenu != nullptr)
            onPopupMenu();

        return;
    }

    lastDragPosition = e.position;
    // The position is kept apart from the slider's value, so that small moves add up even where
    // setValue snaps to an interval.
    dragProportion = valueToProportionOfLength (getValue());
    draggingHere = isEnabled();
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingHere)
        return;

    if (isVelocityDrag (e.mods))
    {
        // The framework moves the value in this mode. Reading the position back afterwards lets
        // the drag go on without a jump when the key is released.
        juce::Slider::mouseDrag (e);
        dragProportion = valueToProportionOfLength (getValue());
        lastDragPosition = e.position;
        return;
    }

    // Up and right turn it up, as the framework's horizontal-and-vertical drag does, but
    // step by step, so that Shift can come and go during one drag.
    const auto moved = (double) ((e.position.x - lastDragPosition.x) + (lastDragPosition.y - e.position.y));
    // A travel of kDragPixels covers the whole range; with Shift held it takes kFineDragFactor
    // times as many pixels.
    const auto pixels = (double) kDragPixels * (e.mods.isShiftDown() ? kFineDragFactor : 1.0);
    // Limiting the running sum drops any travel past an end, so the knob responds at once when the
    // drag turns back.
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + moved / pixels);
    lastDragPosition = e.position;
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

//==============================================================================
KnobControl::KnobControl (KavexTorvaAudioProcessor& p, int learnSlot, const juce::String& captionToShow, const juce::String& tooltip, juce::Component* bubbleParent)
    : audioProcessor (p),
      slot (learnSlot),
      captionText (captionToShow),
      parameter (*p.valueTreeState.getParameter (params::kLearnSlots[(size_t) learnSlot].parameterId))
{
    // Clicks on the control's own area pass through to what lies behind; the child components
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
    setComponentID (juce::String ("knob-control-") + params::kLearnSlots[(size_t) learnSlot].parameterId);

    knob.setComponentID (ids::kKnobs[(size_t) learnSlot]);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setMouseDragSensitivity (KnobSlider::kDragPixels);
    knob.setPopupDisplayEnabled (true, true, bubbleParent, 2000);
    knob.setColour (juce::TooltipWindow::textColourId, kBubbleText);
    knob.setColour (juce::BubbleComponent::backgroundColourId, kBubbleBackground);
    knob.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::transparentBlack);
    knob.setTooltip (tooltip);
    knob.onPopupMenu = [this]
    { showMenu(); };
    addAndMakeVisible (knob);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, kLabelTone);
    caption.setTooltip (tooltip);
    addAndMakeVisible (caption);

    valueEntry.setJustificationType (juce::Justification::centred);
    valueEntry.setColour (juce::Label::textColourId, kLabelTone);
    valueEntry.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xf512161b));
    valueEntry.setColour (juce::Label::textWhenEditingColourId, kBubbleText);
    valueEntry.setColour (juce::Label::outlineWhenEditingColourId, kPanelOutline);
    valueEntry.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xf21b2027));
    valueEntry.onTextChange = [this]
    { applyTypedValue (valueEntry.getText()); };
    valueEntry.onEditorHide = [this]
    { valueEntry.setVisible (false); };
    addChildComponent (valueEntry);

    // Attaching gives the knob the parameter's range and current value, and links the two from
    // then on.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.valueTreeState, parameter.getParameterID(), knob);
}

KnobControl::~KnobControl()
{
    // An editor that closes during destruction must not call back into a control that is being
    // taken apart.
    valueEntry.onEditorHide = nullptr;
}

void KnobControl::setAreas (juce::Rectangle<int> newKnobArea, juce::Rectangle<int> newCaptionArea)
{
    // The control covers both areas, and each is stored relative to it. A knob at (10, 20) sized
    // 60 x 60 and a caption at (5, 82) sized 70 x 14 give bounds of (5, 20, 70, 76), with the knob
    // at (5, 0) and the caption at (0, 62).
    const auto area = newKnobArea.getUnion (newCaptionArea);
    knobArea = newKnobArea - area.getPosition();
    captionArea = newCaptionArea - area.getPosition();
    setBounds (area);
    // setBounds calls resized only when the size changes, so this call covers new inner areas
    // within the same size.
    resized();
}

void KnobControl::resized()
{
    knob.setBounds (knobArea);
    caption.setBounds (captionArea);
    // Wide enough for a typed "-24.0 dB", over the caption.
    valueEntry.setBounds (captionArea.withSizeKeepingCentre (juce::jmax (captionArea.getWidth(), 72), juce::jmax (captionArea.getHeight(), 18)).constrainedWithin (getLocalBounds()));
}

void KnobControl::refresh()
{
    // The number is loaded once, so that the test and the caption use the same controller even if
    // it changes meanwhile.
    const auto cc = audioProcessor.midiCcForSlot[slot].load();
    // A negative number means no controller. With a controller but no learned value yet, the plain
    // caption stays.
    const auto learned = cc >= 0 ? audioProcessor.getLearnedValue (slot) : std::nullopt;
    const auto text = learned.has_value() ? "CC " + juce::String (cc) : captionText;

    if (caption.getText() != text)
    {
        caption.setText (text, juce::dontSendNotification);
        caption.setColour (juce::Label::textColourId, learned.has_value() ? kLearnedCaption : kLabelTone);
    }

    // The pointer shows where in the range the sound is held, as the knob shows its own value.
    auto& knobProperties = knob.getProperties();
    const auto& range = parameter.getNormalisableRange();
    const auto* shown = knobProperties.getVarPointer (kLearnedProportionProperty);

    if (learned.has_value())
    {
        // The share of the range, counted linearly: in a range of -24 to 24, a held 12 gives 36 /
        // 48 = 0.75.
        const auto proportion = (double) juce::jlimit (0.0f, 1.0f, (*learned - range.start) / (range.end - range.start));

        // Repainting only on a change keeps repeated calls cheap.
        if (shown == nullptr || ! juce::exactlyEqual ((double) *shown, proportion))
        {
            knobProperties.set (kLearnedProportionProperty, proportion);
            knob.repaint();
        }
    }
    else if (shown != nullptr)
    {
        // The property is removed rather than set to zero, because its mere presence makes the
        // look and feel pass on a learned position.
        knobProperties.remove (kLearnedProportionProperty);
        knob.repaint();
    }
}

void KnobControl::setDimmed (bool shouldBeDimmed)
{
    // A component's alpha applies to its children too, so the knob and caption fade together.
    setAlpha (shouldBeDimmed ? kDimmedAlpha : 1.0f);
}

juce::PopupMenu KnobControl::createMenu() const
{
    const auto cc = audioProcessor.midiCcForSlot[slot].load();
    const auto armed = audioProcessor.midiLearnSlot.load() == slot;

    juce::PopupMenu menu;
    menu.addItem (kEnterValueItem, "Enter value...");
    menu.addItem (kResetToDefaultItem, "Reset to default");
    menu.addSeparator();
    menu.addItem (kMidiLearnItem, armed ? "MIDI learn (waiting for a CC)" : "MIDI learn", true, armed);
    // The item stays in the menu without a controller, but cannot be chosen.
    menu.addItem (kForgetControllerItem, cc >= 0 ? "Forget CC " + juce::String (cc) : juce::String ("Forget MIDI CC"), cc >= 0);
    return menu;
}

void KnobControl::showMenu()
{
    auto menu = createMenu();
    // A menu without a look and feel of its own draws with the global default one.
    menu.setLookAndFeel (&getLookAndFeel());
    // The call returns before a choice is made. The control may be deleted while the menu is open,
    // in which case the safe pointer turns null and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&knob).withMousePosition(),
        [safeThis = juce::Component::SafePointer<KnobControl> (this)] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleMenuResult (result);
        });
}

void KnobControl::handleMenuResult (int result)
{
    switch (result)
    {
        case kEnterValueItem:
            beginValueEntry();
            break;
        case kResetToDefaultItem:
            // The default is stored as 0 to 1, so it is converted to the plain value that
            // setParameterPlainValue expects.
            setParameterPlainValue (parameter.convertFrom0to1 (parameter.getDefaultValue()));
            break;
        case kMidiLearnItem:
            audioProcessor.toggleMidiLearn (slot);
            break;
        case kForgetControllerItem:
            audioProcessor.clearMidiLearn (slot);
            // Brings back the plain caption at once.
            refresh();
            break;
        default:
            break;
    }
}

void KnobControl::beginValueEntry()
{
    // Without a notification, so that filling in the current value does not count as typing and
    // trigger applyTypedValue.
    valueEntry.setText (parameter.getCurrentValueAsText(), juce::dontSendNotification);
    valueEntry.setVisible (true);
    valueEntry.toFront (false);
    valueEntry.showEditor();
}

bool KnobControl::applyTypedValue (const juce::String& text)
{
    const auto* param = params::findFloatParameter (parameter.getParameterID());
    const auto value = param != nullptr ? params::valueFromText (*param, text) : std::nullopt;

    // Text that gives no value leaves the parameter as it was, with no gesture sent to the host.
    if (! value.has_value())
        return false;

    setParameterPlainValue (*value);
    return true;
}

void KnobControl::setParameterPlainValue (float plainValue)
{
    // One gesture, so that a host records it as one move.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
}
} // namespace kavex
