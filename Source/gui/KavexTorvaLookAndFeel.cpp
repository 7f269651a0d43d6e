/*
 * Paints the editor's buttons, knobs, menus, combo boxes, labels, alert boxes and tooltips in one
 * dark style. JUCE calls the overrides when it lays out or paints a component, and they keep no
 * state between calls: what to draw comes from the component's ID, its toggle and mouse state, and
 * properties that other code sets on it. Small helpers share the face rectangle, the tick and the
 * filled outline, while the gear, the tooltip's place and the knob are left to free functions.
 * Layers are painted from back to front, so the order of the drawing calls matters.
 */
#include "KavexTorvaLookAndFeel.h"

#include "AssetLoaders.h"
#include "ComponentIds.h"
#include "Palette.h"
#include "RotaryKnob.h"

namespace
{
bool isLearnButton (const juce::Component& c)
{
    // Only the start of the ID is compared, so whatever follows the prefix can tell one learn
    // button from another.
    return c.getComponentID().startsWith (kavex::ids::kLearnButtonPrefix);
}

// The bypass switch while the bypass is engaged, by it or by the host.
bool isLitBypass (const juce::Button& b)
{
    // A button without the property reads as not engaged, because JUCE gives an empty var for a
    // missing name and that converts to false.
    return b.getComponentID() == kavex::ids::kBypassButton && (b.getToggleState() || (bool) b.getProperties()[kavex::ids::kEngagedProperty]);
}

bool hasNeutralBackground (const juce::Component& c)
{
    return c.getComponentID() == kavex::ids::kBypassButton || isLearnButton (c);
}

juce::Rectangle<float> buttonFace (const juce::Component& c)
{
    // The half-pixel inset centres a one-pixel outline on whole pixels inside the component: a
    // width of 60 gives a face from 0.5 to 59.5.
    return { 0.5f, 0.5f, (float) juce::jmax (0, c.getWidth() - 1), (float) juce::jmax (0, c.getHeight() - 1) };
}

void strokeTick (juce::Graphics& g, juce::Point<float> start, juce::Point<float> knee, juce::Point<float> end, float thickness)
{
    juce::Path tick;
    tick.startNewSubPath (start);
    tick.lineTo (knee);
    tick.lineTo (end);
    // The curved joint and rounded ends keep the knee and tips of the tick soft at these small
    // sizes.
    g.strokePath (tick, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillAndOutline (juce::Graphics& g, juce::Rectangle<float> area, float corner,
    juce::Colour fill, juce::Colour outline, float thickness)
{
    // The fill goes first, because the outline is centred on the edge and its inner half lies over
    // the fill.
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (outline);
    g.drawRoundedRectangle (area, corner, thickness);
}
} // namespace

namespace kavex
{
void drawSettingsGear (juce::Graphics& g, int width, int height, const juce::Drawable* icon)
{
    if (icon != nullptr)
    {
        // The icon keeps a margin of two pixels on each side and its own proportions, at 90 %
        // opacity.
        icon->drawWithin (g, { 2.0f, 2.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4) },
            juce::RectanglePlacement::centred, 0.9f);
        return;
    }

    const auto a = (float) juce::jmax (0, width - 6), b = (float) juce::jmax (0, height - 6);
    const juce::Point<float> centre{ 3.0f + a / 2.0f, 3.0f + b / 2.0f };
    // The shorter side decides, so the gear stays round. A 24 x 24 button gives a = b = 18, a
    // centre at (12, 12), a radius of 7.2 and a hub of about 3.46.
    const auto radius = 0.4f * juce::jmin (a, b);
    const auto hub = 0.48f * radius;

    g.setColour (kLabelTone.withAlpha ((juce::uint8) 0xe6));

    for (int k = 0; k < 8; ++k)
    {
        // Spoke angles run clockwise from 3 o'clock; JUCE's circumference angles from 12 o'clock.
        const auto angle = juce::MathConstants<float>::halfPi + (float) k * juce::MathConstants<float>::pi / 4.0f;
        g.drawLine ({ centre.getPointOnCircumference (hub + 1.0f, angle),
                        centre.getPointOnCircumference (radius + 0.8f, angle) },
            1.4f);
    }

    // The sizes here are diameters, so the ring has the full radius while the dot has only 0.52 of
    // the hub's. With a hub of 3.46 the dot reaches 1.8 from the centre and the spokes start at
    // 4.46, which leaves a gap between them.
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), 1.2f);
    g.fillEllipse (juce::Rectangle<float> (1.04f * hub, 1.04f * hub).withCentre (centre));
}

juce::Rectangle<int> placeTooltip (juce::Point<int> size, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    auto x = screenPos.x + 4, y = screenPos.y + 3;

    if (parentArea.getWidth() >= 1 && parentArea.getHeight() >= 1)
    {
        // The inner maximum keeps the upper limit from dropping below the lower one when the
        // tooltip is wider than the parent; it then starts at the parent's left edge. In a parent
        // from 0 to 200, a tooltip 80 wide with the mouse at 150 moves from 154 to 120.
        x = juce::jlimit (parentArea.getX(), juce::jmax (parentArea.getX(), parentArea.getRight() - size.x), x);
        y = juce::jlimit (parentArea.getY(), juce::jmax (parentArea.getY(), parentArea.getBottom() - size.y), y);
    }

    return { x, y, size.x, size.y };
}
} // namespace kavex

//==============================================================================
void KavexTorvaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The gear is the button's whole face, so no background is painted here and drawButtonText
    // leaves this button alone.
    if (button.getComponentID() == kavex::ids::kSettingsButton)
    {
        kavex::drawSettingsGear (g, button.getWidth(), button.getHeight(), kavex::loadSettingsIconDrawable());
        return;
    }

    // This has to come before the neutral fill, since the bypass button also passes
    // hasNeutralBackground and would lose its lit face.
    if (isLitBypass (button))
    {
        // Lit: a warm face with a glowing rim, so a bypassed effect is seen at a glance.
        fillAndOutline (g, buttonFace (button), 4.0f, juce::Colour (shouldDrawButtonAsDown ? 0xff2e220bu : 0xff3d2c0eu), juce::Colour (0xd9f1d34a), 1.0f);
        return;
    }

    juce::Colour fill;

    // Pressed takes precedence over hovered in both branches. The background colour JUCE passes in
    // is not used.
    if (hasNeutralBackground (button))
        fill = juce::Colour (shouldDrawButtonAsDown ? 0xff14181du : (shouldDrawButtonAsHighlighted ? 0xff181d23u : 0xf512161bu));
    else
        fill = shouldDrawButtonAsDown ? kavex::kAccentRed.darker (0.35f)
                                      : (shouldDrawButtonAsHighlighted ? kavex::kAccentOrange.darker (0.2f) : kavex::kPanelInner);

    g.setColour (fill);
    g.fillRoundedRectangle (buttonFace (button), 4.0f);
}

void KavexTorvaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (button.getComponentID() == kavex::ids::kSettingsButton)
        return;

    const auto w = button.getWidth(), h = button.getHeight();

    if (isLearnButton (button))
    {
        // Hovering counts as well as pressing, since any state but normal selects the "on" text
        // colour.
        const auto lit = button.getState() != juce::Button::buttonNormal;
        g.setFont (kavex::makeBodyMonoFont (11.0f, juce::Font::bold, 0.02f));
        g.setColour (button.findColour (lit ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.drawFittedText (button.getButtonText(), 4, 2, juce::jmax (0, w - 8), juce::jmax (0, h - 4), juce::Justification::centred, 1);
        return;
    }

    g.setFont (kavex::makeBodyMonoFont (10.0f, juce::Font::bold, 0.02f));

    // The bypass switch shows its state in its own text colours; other buttons in the main text colour.
    if (button.getComponentID() == kavex::ids::kBypassButton)
        g.setColour (button.findColour (isLitBypass (button) ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    else
        g.setColour (kavex::kTextMain);

    g.drawFittedText (button.getButtonText(), 2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4), juce::Justification::centred, 1);
}

void KavexTorvaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    // The box, the tick and their offsets hang on this middle line, so they stay centred at any
    // button height.
    const auto midY = (float) button.getHeight() / 2.0f;
    const auto enabled = button.isEnabled();

    const juce::Colour boxFill (shouldDrawButtonAsDown ? 0xff252b33u : (shouldDrawButtonAsHighlighted ? 0xff2a3139u : 0xeb1f242au));
    fillAndOutline (g, { 2.0f, midY - 7.0f, 14.0f, 14.0f }, 2.8f, boxFill, kavex::kPanelOutline.withAlpha ((juce::uint8) 0xa6), 1.0f);

    if (button.getToggleState())
    {
        g.setColour (juce::Colour (enabled ? 0xf5d8c39au : 0x8fd8c39au));
        // The points lie inside the box, which spans 2 to 16 across and seven pixels either side
        // of the middle.
        strokeTick (g, { 5.0f, midY + 0.2f }, { 8.1f, midY + 3.9f }, { 13.2f, midY - 4.0f }, 1.6f);
    }

    // withAlpha replaces the colour's own alpha, so an enabled button's text is fully opaque. The
    // text starts at 21, five pixels after the box.
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withAlpha (enabled ? 1.0f : 0.5f));
    g.setFont (kavex::makeBodyMonoFont (10.0f, juce::Font::bold, 0.02f));
    g.drawFittedText (button.getButtonText(), 21, 1, juce::jmax (0, w - 22), juce::jmax (0, button.getHeight() - 2),
        juce::Justification::centredLeft, 1);
}

void KavexTorvaLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
    const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    const auto face = buttonFace (window);

    // The shadow is the same shape one pixel lower and is painted first, so the face covers all
    // but its lower rim.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
    g.fillRoundedRectangle (face.translated (0.0f, 1.0f), 8.0f);
    fillAndOutline (g, face, 8.0f, juce::Colour (0xfb13171c), juce::Colour (0xa63a3f46), 1.0f);

    layout.draw (g, textArea.toFloat());
}

int KavexTorvaLookAndFeel::getAlertWindowButtonHeight()
{
    return 28;
}
// The three alert fonts share one typeface; the title stands out by its size and the message by
// its plain weight.
juce::Font KavexTorvaLookAndFeel::getAlertWindowTitleFont()
{
    return kavex::makeBodyMonoFont (14.0f, juce::Font::bold, 0.02f);
}
juce::Font KavexTorvaLookAndFeel::getAlertWindowMessageFont()
{
    return kavex::makeBodyMonoFont (11.0f, juce::Font::plain, 0.01f);
}
juce::Font KavexTorvaLookAndFeel::getAlertWindowFont()
{
    return kavex::makeBodyMonoFont (11.0f, juce::Font::bold, 0.02f);
}

void KavexTorvaLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
    const juce::PopupMenu::Options&)
{
    // The whole area is filled first, so that the corners outside the rounded shapes are painted
    // too.
    g.fillAll (juce::Colour (0xff0f1317));

    const auto a = (float) juce::jmax (0, width - 2), b = (float) juce::jmax (0, height - 2);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x24));
    g.fillRoundedRectangle ({ 1.0f, 1.6f, a, b }, 6.0f);

    // A width of 100 gives a = 98 and a body from 2 to 98, which leaves the same two-pixel margin
    // on both sides.
    const juce::Rectangle<float> body{ 2.0f, 2.0f, juce::jmax (0.0f, a - 2.0f), juce::jmax (0.0f, b - 2.0f) };
    g.setColour (juce::Colour (0xfa13171c));
    g.fillRoundedRectangle (body, 4.8f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x3d));
    g.drawRoundedRectangle (body, 4.8f, 0.8f);
}

void KavexTorvaLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
    bool isHighlighted, const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (item.isSeparator)
    {
        // The line keeps eight pixels free at each end, so a row of 16 pixels or less gets none.
        if (x + 8 < x + w - 8)
        {
            g.setColour (juce::Colour (0x57626874));
            g.fillRect (x + 8, y + h / 2, w - 16, 1);
        }
        return;
    }

    // A disabled item gets no highlight under the mouse, so it does not look as if it could be
    // chosen.
    if (isHighlighted && item.isEnabled)
    {
        g.setColour (juce::Colour (0xeb1b2027));
        g.fillRoundedRectangle ({ (float) x + 4.0f, (float) y + 2.0f, (float) juce::jmax (0, w - 8), (float) juce::jmax (0, h - 4) }, 4.0f);
    }

    if (item.isTicked)
    {
        const auto m = (float) (y + h / 2);
        g.setColour (juce::Colour (item.isEnabled ? 0xfaf1c67cu : 0x73f1c67cu));
        strokeTick (g, { (float) x + 5.0f, m }, { (float) x + 8.0f, m + 3.0f }, { (float) x + 13.5f, m - 3.5f }, 1.8f);
    }

    // The tick's column is kept free on unticked items too, so that all texts line up. In a row
    // 200 wide the text starts at 22 and has 174 pixels, ending four short of the right edge;
    // longer text is cut with an ellipsis.
    const auto t = juce::jmin (w, 18);
    g.setFont (kavex::makeBodyMonoFont (12.0f, juce::Font::bold, 0.02f));
    g.setColour (juce::Colour (item.isEnabled ? 0xffd8c39au : 0xff8f95a0u));
    g.drawText (item.text, x + t + 4, y, juce::jmax (0, w - t - 8), h, juce::Justification::centredLeft, true);
}

int KavexTorvaLookAndFeel::getPopupMenuBorderSize()
{
    // No border is needed around the items, because drawPopupMenuItemWithOptions insets the
    // highlight and text itself.
    return 0;
}

void KavexTorvaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
    int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto a = (float) juce::jmax (0, width - 1), b = (float) juce::jmax (0, height - 1);
    const auto m = juce::jmax (0.0f, a - 2.0f), n = juce::jmax (0.0f, b - 2.0f);
    const auto p = juce::jmax (0, buttonW - 4), q = juce::jmax (0, buttonH - 4);
    // The halves are whole-number divisions, so the arrow's centre falls on a whole pixel: a
    // button at 100 that is 25 wide gives 112.
    const auto ax = (float) (buttonX + buttonW / 2), ay = (float) (buttonY + buttonH / 2);
    const juce::Colour body (0xf513171c), rim = juce::Colours::black.withAlpha ((juce::uint8) 0xb8);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle ({ 0.5f, 1.4f, a, b }, 6.0f);

    g.setColour (body);
    g.fillRoundedRectangle ({ 1.5f, 1.5f, m, n }, 5.2f);
    // This faint light line sits 0.4 pixels further in than the dark rim. The rim is drawn after
    // it and covers the part where they overlap.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.drawRoundedRectangle ({ 1.9f, 1.9f, juce::jmax (0.0f, m - 0.8f), juce::jmax (0.0f, n - 0.8f) }, 4.9f, 0.8f);
    g.setColour (rim);
    g.drawRoundedRectangle ({ 1.5f, 1.5f, m, n }, 5.2f, 1.0f);

    // The divider stops two pixels short of the button's top and bottom, so a button no higher
    // than four pixels has none.
    if (q > 0)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x75));
        g.fillRect (buttonX, buttonY + 2, 1, q);
    }

    fillAndOutline (g, { (float) buttonX + 2.0f, (float) buttonY + 2.0f, (float) p, (float) q }, 4.0f, body, rim, 0.45f);

    juce::Path arrow;
    // A triangle eight pixels wide and five high, pointing down.
    arrow.addTriangle (ax - 4.0f, ay - 2.0f, ax + 4.0f, ay - 2.0f, ax, ay + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font KavexTorvaLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The text takes 44 % of the box's height within limits: a height of 30 gives 13.2, while 20
    // would give 8.8 and is raised to 11.
    return kavex::makeBodyMonoFont (juce::jlimit (11.0f, 15.0f, (float) box.getHeight() * 0.44f), juce::Font::bold, 0.02f);
}

void KavexTorvaLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // JUCE hands the space to the right of this label to drawComboBox as the button's area, so
    // these numbers also set the arrow's place. The 42 is the left margin of 10 plus 32 for the
    // button: a box 150 wide has its label from 10 to 118.
    label.setBounds (10, 1, juce::jmax (0, box.getWidth() - 42), juce::jmax (0, box.getHeight() - 2));
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

// Only the text is painted, so a label's background and outline colours have no effect here.
void KavexTorvaLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (getLabelFont (label));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
}

juce::Font KavexTorvaLookAndFeel::getLabelFont (juce::Label&)
{
    // One font serves every label, whatever font was set on the label itself.
    return kavex::makeBodyMonoFont (11.0f, juce::Font::bold, 0.03f);
}

void KavexTorvaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
    float sliderPosProportional, float, float, juce::Slider& slider)
{
    // The angles come from the slider's own parameters rather than from the arguments, which are
    // left unnamed.
    const auto rotary = slider.getRotaryParameters();
    kavex::RotaryKnobState state{ kavex::rotaryProportion (slider, sliderPosProportional),
        rotary.startAngleRadians, rotary.endAngleRadians, slider.isEnabled(), {} };

    // The property is there only while KnobControl::refresh shows a learned value; without it the
    // field stays empty, which differs from a learned value at zero.
    if (const auto* learned = slider.getProperties().getVarPointer (kavex::kLearnedProportionProperty))
        state.learnedProportion = (float) *learned;

    kavex::drawRotaryKnob (g, { x, y, width, height }, state, kavex::knobImageForComponentId (slider.getComponentID()));
}

juce::Font KavexTorvaLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return kavex::makeBodyMonoFont (12.0f, juce::Font::bold, 0.02f);
}

int KavexTorvaLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // The value bubble may go above or below the knob, but not to its sides, where it could cover
    // a neighbour.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

juce::Rectangle<int> KavexTorvaLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
    juce::Rectangle<int> parentArea)
{
    // Only the size is taken from JUCE's measurement of the text; placeTooltip works out the
    // position anew.
    const auto size = juce::LookAndFeel_V2::getTooltipBounds (tipText, screenPos, parentArea);
    return kavex::placeTooltip ({ size.getWidth(), size.getHeight() }, screenPos, parentArea);
}

void KavexTorvaLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto a = (float) juce::jmax (0, width - 1), b = (float) juce::jmax (0, height - 1);

    // The shadow goes first and one pixel lower than the face, so that only its bottom edge shows.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x42));
    g.fillRoundedRectangle ({ 0.5f, 1.5f, a, b }, 5.0f);
    g.setColour (juce::Colour (0xfa2f3338));
    g.fillRoundedRectangle ({ 0.5f, 0.5f, a, b }, 5.0f);

    g.setFont (kavex::makeBodyMonoFont (12.0f, juce::Font::bold, 0.02f));
    g.setColour (juce::Colour (0xffd8c39a));
    // Text that needs more than two lines at this size is squeezed or shortened to fit.
    g.drawFittedText (text, 8, 4, juce::roundToInt (juce::jmax (0.0f, a - 14.0f)), juce::roundToInt (juce::jmax (0.0f, b - 6.0f)),
        juce::Justification::centred, 2);
}
