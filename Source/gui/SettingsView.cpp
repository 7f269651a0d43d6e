/*
 * Builds and lays out the settings controls and carries their changes out of the view by three
 * routes. Quality and auto gain are tied to their parameters by attachments, learn clicks go
 * straight to the processor, and zoom and the update check leave through callbacks that may be
 * unset. In the other direction, refreshMidiLearnButtons() reads the slots back from the
 * processor, and the show methods set a control without triggering its callback. Layout and
 * painted texts share one column calculation, so they have to change together.
 */
#include "SettingsView.h"

#include "AssetLoaders.h"
#include "ComponentIds.h"
#include "EditorZoom.h"
#include "Palette.h"

namespace
{
const juce::Colour kPanelFill{ 0xff1b1b1d };
const juce::Colour kPanelOutline{ 0xff343438 };
const juce::Colour kHint{ 0xb29aa2ad };
const juce::Colour kFooter{ 0x809aa2ad };
const juce::Colour kControlText{ 0xff9aa2ad };

constexpr int kCheekWidth = 24;
constexpr int kBold = juce::Font::bold;
constexpr int kPlain = juce::Font::plain;

const char* const kLearnTooltip = "Click then move a MIDI CC; right-click to clear";
// Indexed by learn slot, the same number that goes to toggleMidiLearn() and clearMidiLearn();
// another order would put a caption beside the wrong slot's button.
constexpr std::array<const char*, KavexTorvaAudioProcessor::kNumLearnSlots> kLearnCaptions{ "INPUT", "DRIVE", "TONE", "CLIP", "OUTPUT", "MIX" };

juce::String footerText()
{
    return juce::String ("Version ") + KAVEX_TORVA_VERSION + "  |  " + juce::String::fromUTF8 ("\xc2\xa9 2026 Kavex Audio. All rights reserved.");
}

// Column arithmetic of the view, shared by its layout and its painted texts, in the
// editor's coordinates (W and H the editor's size at 100 %).
struct Columns
{
    // At 890 x 260, cw is 842 - 40 = 802, ch 228, colX 401 + 32 = 433, gap 24, rightX 501 and
    // rightW 345, so the right column ends at 846, 44 short of the edge. Each width is limited to
    // what the ones before it leave, so a tiny window gives zero widths rather than negative ones.
    Columns (int width, int height)
        : cw (juce::jmax (width - 48, 40) - 40),
          ch (juce::jmax (height, 32) - 32),
          colX (juce::jmin (cw, cw / 2 + 32)),
          gap (juce::jmin (cw - colX, 24)),
          rightX (colX + gap + 44),
          rightW (cw - colX - gap)
    {
    }

    // Members are initialised in the order of this line, and the later ones are computed from the
    // earlier, so the order has to stay.
    int cw, ch, colX, gap, rightX, rightW;
};

void drawPaintedText (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Font font, juce::Rectangle<int> area, juce::Justification justification, int maxLines)
{
    if (! g.clipRegionIntersects (area))
        return;

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, area, justification, maxLines);
}

void styleBox (juce::ComboBox& box)
{
    box.setJustificationType (juce::Justification::centredLeft);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff13171c));
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffece4d5));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffd8c39a));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff3a3f46));
}

void styleCaption (juce::Label& label, const char* text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, kControlText);
    label.setFont (kavex::makeBodyMonoFont (10.0f, kBold, 0.02f));
}
} // namespace

SettingsView::SettingsView (KavexTorvaAudioProcessor& p)
    : audioProcessor (p)
{
    setOpaque (true);

    for (size_t slot = 0; slot < learnButtons.size(); ++slot)
    {
        auto& button = learnButtons[slot];
        button.setButtonText ("LEARN");
        button.setComponentID (kavex::ids::kLearnButtons[slot]);
        button.addListener (this);
        // buttonClicked() is not told which mouse button was used, so the watcher follows the
        // mouse on every learn button and its rightPressed tells a clear from a learn.
        button.addMouseListener (&learnButtonMouseWatcher, false);
        button.setTooltip (kLearnTooltip);
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xe6b1b6bf));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfad8dde6));
        addAndMakeVisible (button);

        auto& label = learnLabels[slot];
        label.setText (kLearnCaptions[slot], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, juce::Colour (0xe69aa2ad));
        addAndMakeVisible (label);
    }

    auto& state = audioProcessor.valueTreeState;

    styleCaption (qualityLabel, "QUALITY");
    addAndMakeVisible (qualityLabel);

    qualityBox.addItem ("AUTO", 1);
    qualityBox.addItem ("2X", 2);
    qualityBox.addItem ("4X", 3);
    qualityBox.addItem ("8X", 4);
    qualityBox.setSelectedId (1, juce::dontSendNotification);
    qualityBox.setComponentID (kavex::ids::kQualityBox);
    styleBox (qualityBox);
    addAndMakeVisible (qualityBox);
    // The attachment works by position in the list, not by id, and sets the box as it is created.
    // So all four entries have to be there by now, in the order of the parameter's values:
    // positions 0 to 3 stand for 0, 1/3, 2/3 and 1 of its range.
    qualityAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, kavex::params::kQuality, qualityBox);

    autoGainToggle.setButtonText ("AUTO GAIN");
    autoGainToggle.setColour (juce::ToggleButton::textColourId, kControlText);
    autoGainToggle.setTooltip ("Compensate output level as drive increases");
    autoGainToggle.setClickingTogglesState (true);
    addAndMakeVisible (autoGainToggle);
    autoGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, kavex::params::kAutoGain, autoGainToggle);

    styleCaption (zoomLabel, "ZOOM");
    addAndMakeVisible (zoomLabel);

    // The percent doubles as the item id, so the selected id is the zoom itself. An id of 0 means
    // that nothing is selected, which onChange leaves out.
    for (const auto percent : kavex::zoom::kPercents)
        zoomBox.addItem (juce::String (percent) + " %", percent);

    zoomBox.setSelectedId (kavex::zoom::kDefaultPercent, juce::dontSendNotification);
    zoomBox.setComponentID (kavex::ids::kZoomBox);
    zoomBox.setTooltip ("Size of the window; also the default for new windows");
    styleBox (zoomBox);
    zoomBox.onChange = [this]
    {
        if (onZoomChosen != nullptr && zoomBox.getSelectedId() != 0)
            onZoomChosen (zoomBox.getSelectedId());
    };
    addAndMakeVisible (zoomBox);

    updateCheckToggle.setButtonText ("CHECK FOR UPDATES");
    updateCheckToggle.setComponentID (kavex::ids::kUpdateCheckToggle);
    updateCheckToggle.setColour (juce::ToggleButton::textColourId, kControlText);
    updateCheckToggle.setTooltip ("Ask online for a newer version when the window opens");
    updateCheckToggle.setClickingTogglesState (true);
    updateCheckToggle.setToggleState (true, juce::dontSendNotification);
    // The toggle has already flipped when this runs, so the state passed on is the new one.
    updateCheckToggle.onClick = [this]
    {
        if (onUpdateCheckChanged != nullptr)
            onUpdateCheckChanged (updateCheckToggle.getToggleState());
    };
    addAndMakeVisible (updateCheckToggle);

    refreshMidiLearnButtons();
}

SettingsView::~SettingsView()
{
    // The buttons hold plain pointers to this view and to the watcher; taking them off first means
    // the order in which the members are destroyed does not matter.
    for (auto& button : learnButtons)
    {
        button.removeListener (this);
        button.removeMouseListener (&learnButtonMouseWatcher);
    }
}

juce::Rectangle<int> SettingsView::boundsInEditor (int editorWidth, int editorHeight)
{
    // At 890 x 260 this is x 24 and width 842; resized() and paint() add both cheeks back to work
    // with 890.
    return { kCheekWidth, 0, juce::jmax (editorWidth - 2 * kCheekWidth, 0), juce::jmax (editorHeight, 0) };
}

void SettingsView::resized()
{
    // The arithmetic is the editor's, so the view's own origin comes off every rectangle.
    const auto width = getWidth() + 2 * kCheekWidth;
    const auto height = getHeight();
    const Columns columns (width, height);
    const auto top = juce::jmin (columns.ch, 36);
    const auto place = [] (juce::Component& c, int x, int y, int w, int h)
    { c.setBounds (x - kCheekWidth, y, w, h); };

    // Two columns of three rows: tone and drive, input and output, clip and mix (slots 2, 1;
    // 0, 4; 3, 5).
    constexpr std::array<std::array<int, 3>, KavexTorvaAudioProcessor::kNumLearnSlots> kRows{ { { 0, 44, 96 }, { 1, 226, 64 }, { 2, 44, 64 }, { 3, 44, 128 }, { 4, 226, 96 }, { 5, 226, 128 } } };

    // Slot 1 has its label at x 226 - 24 = 202 and y 36 + 64 = 100. Its button starts 104 further
    // right, 8 past the label's end, and one pixel lower, which centres 22 px against 24.
    for (const auto& [slot, x, y] : kRows)
    {
        place (learnLabels[(size_t) slot], x, top + y, 96, 24);
        place (learnButtons[(size_t) slot], x + 104, top + y + 1, 66, 22);
    }

    // The room from the box's left edge to the column's right edge: 846 - 597 = 249 at full size,
    // where the box gets 136 - 6 = 130. As the room shrinks the box does too, but it stops at 102.
    const auto q = juce::jmax (width - 48, 40) + 4 - columns.rightX - 96;
    const auto boxWidth = q < 108 ? 102 : juce::jmin (q, 136) - 6;
    place (qualityLabel, columns.rightX, top + 70, 92, 24);
    place (qualityBox, columns.rightX + 96, top + 70, boxWidth, 24);
    place (autoGainToggle, columns.rightX, top + 112, juce::jmax (columns.rightW, 130) - 10, 22);
    place (zoomLabel, columns.rightX, top + 146, 92, 24);
    place (zoomBox, columns.rightX + 96, top + 146, boxWidth, 24);

    // Below the learn rows, clear of the footer on the right.
    place (updateCheckToggle, 44, top + 166, 200, 22);
}

void SettingsView::paint (juce::Graphics& g)
{
    // The fill and the outline use the view's own bounds, so they have to come before the shift
    // below.
    g.fillAll (kPanelFill);
    g.setColour (kPanelOutline);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    // Painted in the editor's coordinates, like the layout.
    g.addTransform (juce::AffineTransform::translation ((float) -kCheekWidth, 0.0f));

    const auto height = getHeight();
    const Columns c (getWidth() + 2 * kCheekWidth, height);
    // Each height is taken from what those above it leave, so none goes negative. At a height of
    // 260 the title starts at 16, the headings at 52 and the hints at 74; the taller hint ends at
    // 96, just above the first learn row at 100.
    const auto t1 = juce::jmin (c.ch, 28);
    const auto r1 = c.ch - t1;
    const auto g1 = juce::jmin (r1, 8);
    const auto y2 = 16 + t1 + g1;
    const auto r2 = r1 - g1;
    const auto hHead = juce::jmin (r2, 22);
    const auto y3 = y2 + hHead;
    const auto hText = juce::jmin (r2, 132) - hHead;

    const auto heading = kavex::makeBodyMonoFont (13.0f, kBold, 0.02f);
    const auto hint = kavex::makeBodyMonoFont (10.0f, kPlain, 0.01f);

    drawPaintedText (g, "SETTINGS", kavex::kLabelTone, kavex::makeBodyMonoFont (18.0f, kBold, 0.02f), { 44, 16, c.cw, t1 }, juce::Justification::centredLeft, 1);
    drawPaintedText (g, "MIDI LEARN", kavex::kLabelTone, heading, { 44, y2, c.colX, hHead }, juce::Justification::centredLeft, 1);
    drawPaintedText (g, "Click LEARN then move a MIDI CC controller.", kHint, hint, { 44, y3, c.colX, juce::jmin (hText, 22) }, juce::Justification::topLeft, 2);
    drawPaintedText (g, "QUALITY", kavex::kLabelTone, heading, { c.rightX, y2, c.rightW, hHead }, juce::Justification::centredLeft, 1);
    drawPaintedText (g, "Higher oversampling reduces aliasing at higher CPU cost.", kHint, hint, { c.rightX, y3, c.rightW, juce::jmin (hText, 20) }, juce::Justification::topLeft, 1);

    const auto footerHeight = juce::jmin (c.ch, 14);
    drawPaintedText (g, footerText(), kFooter, kavex::makeBodyMonoFont (9.0f, kPlain, 0.01f),
        { 44, juce::jmax (height, 32) - footerHeight - 16, c.cw, footerHeight }, juce::Justification::bottomRight, 1);
}

void SettingsView::showZoom (int percent)
{
    // Without a notification, so that showing a zoom does not come back through onZoomChosen as if
    // the user had picked it.
    zoomBox.setSelectedId (percent, juce::dontSendNotification);
}

void SettingsView::showUpdateCheckEnabled (bool enabled)
{
    updateCheckToggle.setToggleState (enabled, juce::dontSendNotification);
}

void SettingsView::buttonClicked (juce::Button* button)
{
    const auto slot = learnSlotOf (button);

    if (slot < 0)
        return;

    if (learnButtonMouseWatcher.rightPressed)
    {
        // Cleared as soon as it is used, so that it does not carry over to the next click.
        learnButtonMouseWatcher.rightPressed = false;
        audioProcessor.clearMidiLearn (slot);
    }
    else
    {
        audioProcessor.toggleMidiLearn (slot);
    }

    refreshMidiLearnButtons();

    if (onLearnClicked != nullptr)
        onLearnClicked();
}

void SettingsView::refreshMidiLearnButtons()
{
    for (int slot = 0; slot < (int) learnButtons.size(); ++slot)
    {
        // A slot that waits for a controller shows dots even if it already has one. Otherwise a
        // negative number means none, while 0 is a valid controller and shows as CC0.
        const auto cc = audioProcessor.midiCcForSlot[slot].load();
        const auto text = audioProcessor.midiLearnSlot.load() == slot ? juce::String ("...")
                          : cc < 0                                    ? juce::String ("LEARN")
                                                                      : "CC" + juce::String (cc);

        if (auto& button = learnButtons[(size_t) slot]; button.getButtonText() != text)
            button.setButtonText (text);
    }
}

// Compares addresses, so the result is also the index into the processor's slots; buttonClicked()
// ignores the -1 of any other button.
int SettingsView::learnSlotOf (const juce::Button* button) const noexcept
{
    for (size_t slot = 0; slot < learnButtons.size(); ++slot)
        if (&learnButtons[slot] == button)
            return (int) slot;

    return -1;
}
