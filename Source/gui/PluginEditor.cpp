/*
 * Builds and draws the plug-in's window, which holds two views in one component: knobs, meters and
 * presets, or the settings with MIDI learn and quality. The settingsOpen flag picks the view: the
 * settings button flips it, resized() shows and places the matching children, and paint() redraws
 * its cached backdrop. Attachments tie the controls to the processor's parameters, while the learn
 * buttons call the processor by slot number. onFrame() steps the meters and, on a clock of its
 * own, runs refresh(), which brings the texts in step with the processor.
 */
#include "PluginEditor.h"

#include "AssetLoaders.h"
#include "ComponentIds.h"
#include "Palette.h"
#include "../presets/SavePresetDialog.h"

namespace
{
const juce::Colour kBubbleText{ 0xffd8c39a };
const juce::Colour kBubbleBackground{ 0xfa2f3338 };
const juce::Colour kSettingsPanelFill{ 0xff1b1b1d };
const juce::Colour kSettingsPanelOutline{ 0xff343438 };
// The same grey as the footer below; only the leading alpha byte differs, so the footer comes out
// fainter.
const juce::Colour kSettingsHint{ 0xb29aa2ad };
const juce::Colour kSettingsFooter{ 0x809aa2ad };

// The layout and paint code also writes both cheeks together as a literal 48 (width - 48), so a
// change here has to be made there as well.
constexpr int kCheekWidth = 24;
constexpr int kBold = juce::Font::bold;
constexpr int kPlain = juce::Font::plain;

const char* const kLearnTooltip = "Click then move a MIDI CC; right-click to clear";

juce::String footerText()
{
    return juce::String ("Version ") + KAVEX_TORVA_VERSION + "  |  " + juce::String::fromUTF8 ("\xc2\xa9 2026 Kavex Audio. All rights reserved.");
}

// The panel between the wood cheeks.
juce::Rectangle<int> panelArea (int width, int height)
{
    // A width of 900 gives a panel from 24 to 876. Below 48 the width stops at 0 instead of going
    // negative.
    return { kCheekWidth, 0, juce::jmax (width - 2 * kCheekWidth, 0), juce::jmax (height, 0) };
}

// Column arithmetic of the settings view, shared by its layout and its painted texts.
struct SettingsColumns
{
    // Each value builds on the ones before it, so the members must stay declared in this order. A
    // width of 900 gives cw 812, colX 438, gap 24, rightX 506 and rightW 350, and the right column
    // ends at 856, which is 44 + cw. In a very narrow window the limits bring cw, colX, gap and
    // rightW down to 0, never below.
    SettingsColumns (int width, int height)
        : cw (juce::jmax (width - 48, 40) - 40),
          ch (juce::jmax (height, 32) - 32),
          colX (juce::jmin (cw, cw / 2 + 32)),
          gap (juce::jmin (cw - colX, 24)),
          rightX (colX + gap + 44),
          rightW (cw - colX - gap)
    {
    }

    int cw, ch, colX, gap, rightX, rightW;
};

void drawPaintedText (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Font font, juce::Rectangle<int> area, juce::Justification justification, int maxLines)
{
    // Fitting text into an area costs far more than this test, so text wholly outside the clip is
    // dropped first.
    if (! g.clipRegionIntersects (area))
        return;

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, area, justification, maxLines);
}
} // namespace

//==============================================================================
KavexTorvaAudioProcessorEditor::KavexTorvaAudioProcessorEditor (KavexTorvaAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      heroComponent (p),
      vuMeter (p)
{
    // Promises that paint() covers every pixel, so nothing behind the editor is drawn first. The
    // backdrop keeps that promise by filling the whole area before anything else.
    setOpaque (true);

    setLookAndFeel (&editorLookAndFeel);
    editorLookAndFeel.setColour (juce::TooltipWindow::textColourId, kBubbleText);
    editorLookAndFeel.setColour (juce::BubbleComponent::backgroundColourId, kBubbleBackground);
    editorLookAndFeel.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::transparentBlack);

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 450);
    tooltipWindow->setLookAndFeel (&editorLookAndFeel);

    auto setUpKnob = [this] (juce::Slider& slider, juce::Label& label, const char* caption, const char* tooltip)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // With no text box, this bubble is where a knob's value can be read. It appears on drag
        // and on hover, lives inside the editor as its child, and after a hover goes away in 2000
        // ms.
        slider.setPopupDisplayEnabled (true, true, this, 2000);
        slider.setColour (juce::TooltipWindow::textColourId, kBubbleText);
        slider.setColour (juce::BubbleComponent::backgroundColourId, kBubbleBackground);
        slider.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::transparentBlack);
        slider.setTooltip (tooltip);
        addAndMakeVisible (slider);

        label.setText (caption, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, kavex::kLabelTone);
        label.setTooltip (tooltip);
        addAndMakeVisible (label);
    };

    setUpKnob (inputSlider, inputLabel, "INPUT", "Drive level feeding the saturation engine");
    setUpKnob (driveSlider, driveLabel, "DRIVE", "Main saturation amount");
    setUpKnob (toneSlider, toneLabel, "TONE", "Tilt tone of harmonics (dark to bright): the more drive, the more it shapes; bright also lifts the highs");
    setUpKnob (clipSlider, clipLabel, "CLIP", "Clip transients harder for denser heat");
    setUpKnob (outputSlider, outputLabel, "OUTPUT", "Final output trim");
    setUpKnob (mixSlider, mixLabel, "MIX", "Dry/Wet blend");

    auto& state = audioProcessor.valueTreeState;
    // The position in this list is the slot number: driveSlider stands at 1 and is tied to the
    // parameter of kLearnSlots[1]. The order must match that table, kKnobs and learnButtons(), or
    // a knob would move another one's parameter. A missing entry would leave null pointers that
    // the loop below dereferences.
    const std::array<std::pair<juce::Slider*, std::unique_ptr<SliderAttachment>*>, kavex::params::kNumLearnSlots> knobs{ { { &inputSlider, &inputAttachment },
        { &driveSlider, &driveAttachment },
        { &toneSlider, &toneAttachment },
        { &clipSlider, &clipAttachment },
        { &outputSlider, &outputAttachment },
        { &mixSlider, &mixAttachment } } };

    for (std::size_t slot = 0; slot < knobs.size(); ++slot)
    {
        auto& [slider, attachment] = knobs[slot];
        // The attachment made next takes range and value from the parameter, which is why no range
        // is set on the sliders here.
        slider->setComponentID (kavex::ids::kKnobs[slot]);
        *attachment = std::make_unique<SliderAttachment> (state, kavex::params::kLearnSlots[slot].parameterId, *slider);
    }

    addAndMakeVisible (heroComponent);
    addAndMakeVisible (vuMeter);

    settingsButton.setComponentID (kavex::ids::kSettingsButton);
    settingsButton.setButtonText ({});
    settingsButton.addListener (this);
    settingsButton.setTooltip ("Open settings and MIDI learn");
    addAndMakeVisible (settingsButton);

    bypassButton.setComponentID (kavex::ids::kBypassButton);
    bypassButton.setTooltip ("Global bypass");
    bypassButton.setClickingTogglesState (true);
    bypassButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xeb9aa2ad));
    bypassButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfaf1d34a));
    addAndMakeVisible (bypassButton);
    // The attachment first puts the parameter's state into the toggle; updateBypassText() then
    // reads the toggle, so the two calls cannot change places.
    bypassAttachment = std::make_unique<ButtonAttachment> (state, kavex::params::kBypass, bypassButton);
    updateBypassText();
    bypassButton.onClick = [this]
    { updateBypassText(); };

    // Controls of the settings view are added hidden with addChildComponent(); resized() shows
    // them once settingsOpen is set.
    qualityLabel.setText ("QUALITY", juce::dontSendNotification);
    qualityLabel.setJustificationType (juce::Justification::centredLeft);
    qualityLabel.setColour (juce::Label::textColourId, juce::Colour (0xff9aa2ad));
    qualityLabel.setFont (kavex::makeBodyMonoFont (10.0f, kBold, 0.02f));
    addChildComponent (qualityLabel);

    // The items have to be in the box before its attachment is made, since the attachment maps the
    // parameter's range onto item positions, first to last. Adding or moving an item changes which
    // value each entry stands for. The selection set below only holds until the attachment applies
    // the parameter's own value.
    qualityBox.addItem ("AUTO", 1);
    qualityBox.addItem ("2X", 2);
    qualityBox.addItem ("4X", 3);
    qualityBox.addItem ("8X", 4);
    qualityBox.setSelectedId (1, juce::dontSendNotification);
    qualityBox.setComponentID (kavex::ids::kQualityBox);
    qualityBox.setJustificationType (juce::Justification::centredLeft);
    qualityBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff13171c));
    qualityBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffece4d5));
    qualityBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffd8c39a));
    qualityBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff3a3f46));
    addChildComponent (qualityBox);
    qualityAttachment = std::make_unique<ComboBoxAttachment> (state, kavex::params::kQuality, qualityBox);

    autoGainToggle.setButtonText ("AUTO GAIN");
    autoGainToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xff9aa2ad));
    autoGainToggle.setTooltip ("Compensate output level as drive increases");
    autoGainToggle.setClickingTogglesState (true);
    addChildComponent (autoGainToggle);
    autoGainAttachment = std::make_unique<ButtonAttachment> (state, kavex::params::kAutoGain, autoGainToggle);

    presetBox.setJustificationType (juce::Justification::centredLeft);
    presetBox.setComponentID (kavex::ids::kPresetBox);
    presetBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff13171c));
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd8c39a));
    presetBox.setColour (juce::ComboBox::outlineColourId, kavex::kPanelOutline.withAlpha ((juce::uint8) 0x8c));
    presetBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xe6d8c39a));

    userPresetBank.loadFromDefaultFile();
    syncPresetGroupFromPresetId (currentPresetId);

    presetBox.setTooltip ("Choose group, then preset");
    // Clicks pass through the box to the editor's mouseDown(), which hands them to
    // handlePresetBoxClick(), so the box does not open its own list.
    presetBox.setInterceptsMouseClicks (false, false);
    addChildComponent (presetBox);

    auto setUpLearnRow = [this] (juce::TextButton& button, juce::Label& label, const char* caption)
    {
        button.addListener (this);
        // A button's click callback does not say which mouse button was used. The watcher's
        // rightPressed flag carries that to buttonClicked(), which clears the assignment instead
        // of starting to learn.
        button.addMouseListener (&learnButtonMouseWatcher, false);
        button.setTooltip (kLearnTooltip);
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xe6b1b6bf));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfad8dde6));
        addChildComponent (button);

        label.setText (caption, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, juce::Colour (0xe69aa2ad));
        addChildComponent (label);
    };

    setUpLearnRow (inputLearnButton, inputLearnLabel, "INPUT");
    setUpLearnRow (driveLearnButton, driveLearnLabel, "DRIVE");
    setUpLearnRow (toneLearnButton, toneLearnLabel, "TONE");
    setUpLearnRow (clipLearnButton, clipLearnLabel, "CLIP");
    setUpLearnRow (outputLearnButton, outputLearnLabel, "OUTPUT");
    setUpLearnRow (mixLearnButton, mixLearnLabel, "MIX");

    for (std::size_t slot = 0; slot < learnButtons().size(); ++slot)
        learnButtons()[slot]->setComponentID (kavex::ids::kLearnButtons[slot]);

    refreshMidiLearnButtons();
    syncPresetSelectionFromCurrentState();

    // The first size calls resized(), which places the children and decides which are visible, so
    // it comes after all of them have been added and set up.
    setSize (kEditorWidth, kEditorHeight);

    beginUpdateCheck();
}

KavexTorvaAudioProcessorEditor::~KavexTorvaAudioProcessorEditor()
{
    // The button and box attachments are members declared before their controls, so
    // left to the member order they would detach from controls already destroyed.
    for (auto* attachment : { &inputAttachment, &driveAttachment, &toneAttachment, &clipAttachment, &outputAttachment, &mixAttachment })
        attachment->reset();

    qualityAttachment.reset();
    autoGainAttachment.reset();
    bypassAttachment.reset();
    // The tip window was given editorLookAndFeel, so it goes while that object still exists.
    tooltipWindow.reset();

    settingsButton.removeListener (this);

    // Undoes what setUpLearnRow registered while the buttons and the watcher are all alive, so the
    // order in which the members are destroyed does not matter.
    for (auto* button : learnButtons())
    {
        button->removeListener (this);
        button->removeMouseListener (&learnButtonMouseWatcher);
    }

    // A save dialog left open outlives the editor; it must not keep drawing with this
    // look and feel.
    kavex::dismissSavePresetWindows (editorLookAndFeel);
    // editorLookAndFeel is a member and is destroyed before the Component base class, which must
    // not be left pointing at it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // The badge is painted rather than being a component, so its click is tested here by position.
    // It goes first, and a click it takes is not offered to the preset box.
    if (handleUpdateBadgeClick (e.getPosition()))
        return;

    handlePresetBoxClick (e.getPosition());
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto inner = juce::jmax (width - 48, 0);
    // Centres the row of knobs, laid out for an inner width of 852. At a width of 1000 the inner
    // width is 952 and xo is 50; at 900 or less xo is 0 and the row keeps its left position.
    const auto xo = inner - 852 > 0 ? (inner - 852) / 2 : 0;

    // Sits in the middle of the right cheek: 18 wide with 3 pixels free on either side.
    settingsButton.setBounds (width - 21, 10, 18, 18);
    presetBox.setBounds (67, 26, 208, 24);
    bypassButton.setBounds (inner - 110, 26, 92, 24);
    heroComponent.setBounds (62, 72, inner - 76, 32);

    // Neighbouring areas overlap: tone ends at xo + 156 while drive starts at xo + 148. In the
    // shared strip the knob added later in the constructor, here tone, lies on top and gets the
    // mouse.
    toneSlider.setBounds (xo + 44, 114, 112, 112);
    driveSlider.setBounds (xo + 148, 114, 112, 112);
    inputSlider.setBounds (xo + 272, 120, 100, 100);
    // Leaves 14 pixels below the meter: a height of 240 gives 114, from 112 to 226. The floor of
    // 198 keeps it at least 72 high in a lower window.
    vuMeter.setBounds (xo + 384, 112, 132, juce::jmax (height, 198) - 126);
    outputSlider.setBounds (xo + 528, 120, 100, 100);
    clipSlider.setBounds (xo + 640, 114, 112, 112);
    mixSlider.setBounds (xo + 734, 114, 112, 112);

    toneLabel.setBounds (xo + 44, 211, 112, 16);
    driveLabel.setBounds (xo + 148, 211, 112, 16);
    inputLabel.setBounds (xo + 272, 211, 100, 16);
    outputLabel.setBounds (xo + 528, 211, 100, 16);
    clipLabel.setBounds (xo + 640, 211, 112, 16);
    mixLabel.setBounds (xo + 734, 211, 112, 16);

    // Every child that belongs to one view only must be in one of these two lists, or it would
    // stay on screen after a switch.
    for (auto* c : std::initializer_list<juce::Component*>{ &inputSlider, &driveSlider, &toneSlider, &clipSlider, &outputSlider, &mixSlider,
             &inputLabel, &driveLabel, &toneLabel, &clipLabel, &outputLabel, &mixLabel,
             &heroComponent, &vuMeter, &bypassButton, &presetBox })
        c->setVisible (! settingsOpen);

    for (auto* c : std::initializer_list<juce::Component*>{ &qualityLabel, &qualityBox, &autoGainToggle,
             &inputLearnButton, &driveLearnButton, &toneLearnButton, &clipLearnButton, &outputLearnButton, &mixLearnButton,
             &inputLearnLabel, &driveLearnLabel, &toneLearnLabel, &clipLearnLabel, &outputLearnLabel, &mixLearnLabel })
        c->setVisible (settingsOpen);

    // In neither list, because it is the way back from the settings as well as the way in.
    settingsButton.setVisible (true);

    // The settings controls keep their old bounds while hidden. That does no harm, since
    // buttonClicked() calls resized() on each switch and they are placed anew before they show.
    if (! settingsOpen)
        return;

    const SettingsColumns columns (width, height);
    // The offsets of the rows count from here. It is 36 once the window is at least 68 high, and
    // less below that, which moves the rows up together.
    const auto top = juce::jmin (columns.ch, 36);

    // Two columns of three rows: tone and drive, input and output, clip and mix.
    auto placeRow = [top] (juce::Label& label, juce::TextButton& button, int x, int y)
    {
        label.setBounds (x, top + y, 96, 24);
        // One pixel lower and two less in height than the label, so that both share a centre line.
        button.setBounds (x + 104, top + y + 1, 66, 22);
    };

    placeRow (toneLearnLabel, toneLearnButton, 44, 64);
    placeRow (driveLearnLabel, driveLearnButton, 226, 64);
    placeRow (inputLearnLabel, inputLearnButton, 44, 96);
    placeRow (outputLearnLabel, outputLearnButton, 226, 96);
    placeRow (clipLearnLabel, clipLearnButton, 44, 128);
    placeRow (mixLearnLabel, mixLearnButton, 226, 128);

    // Room for the box beside its label. A width of 900 gives 254, capped at 136, so the box is
    // 130 wide. At 108 the formula gives 102, the same as the fixed width used below that, so the
    // size does not jump while resizing.
    const auto q = juce::jmax (width - 48, 40) + 4 - columns.rightX - 96;
    qualityLabel.setBounds (columns.rightX, top + 70, 92, 24);
    qualityBox.setBounds (columns.rightX + 96, top + 70, q < 108 ? 102 : juce::jmin (q, 136) - 6, 24);
    autoGainToggle.setBounds (columns.rightX, top + 112, juce::jmax (columns.rightW, 130) - 10, 22);
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The cached image needs at least one pixel each way.
    if (width <= 0 || height <= 0)
        return;

    // Everything below the children is still between view switches and resizes, so it is
    // composed once and then only copied: the meter and the heat strip repaint at 60 Hz,
    // and each of their frames then costs one image copy of their own area behind them.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The cache is kept in physical pixels so that it stays sharp on scaled displays: 900 wide at
    // a scale of 1.5 gives 1350.
    const auto pixelWidth = juce::roundToInt ((float) width * scale);
    const auto pixelHeight = juce::roundToInt ((float) height * scale);

    // All that the cached picture depends on is compared here. Anything new that paintBackdrop(),
    // paintLogo() or paintSettingsView() comes to depend on has to be added, or the old picture
    // stays until a resize or a view switch.
    if (! backdropCache.isValid() || backdropCacheShowsSettings != settingsOpen || ! juce::exactlyEqual (backdropCacheScale, scale) || backdropCache.getWidth() != pixelWidth || backdropCache.getHeight() != pixelHeight)
    {
        // The pixels are not cleared, so they hold no defined colour until paintBackdrop() has
        // filled the whole image.
        backdropCache = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
        backdropCacheScale = scale;
        backdropCacheShowsSettings = settingsOpen;

        juce::Graphics cg (backdropCache);
        // Lets the paint methods go on working in the component's own coordinates, whatever the
        // pixel size of the image.
        cg.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (cg);

        if (settingsOpen)
            paintSettingsView (cg);
        else
            paintLogo (cg);
    }

    // Images are drawn at the context's current opacity, and the copy has to replace all that lies
    // below it.
    g.setOpacity (1.0f);

    if (juce::exactlyEqual (scale, 1.0f))
    {
        // The same copy as drawing the image, but a fill is clipped rectangle by rectangle,
        // where a drawn image would be clipped through an edge table of the whole window:
        // a frame's scattered small repaints (the meter's bars, the heat strip) paid for
        // that on every frame.
        g.setTiledImageFill (backdropCache, 0, 0, 1.0f);
        g.fillRect (getLocalBounds());
    }
    else
        g.drawImage (backdropCache, getLocalBounds().toFloat());

    // Below the children, and not cached: it comes and goes with the update check. Where the
    // bypass button covers the badge it also takes the click, so it must be what is seen there.
    if (! settingsOpen)
        paintUpdateBadge (g);
}

void KavexTorvaAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! settingsOpen)
    {
        // Drawn above the children, yet only a picture: the mouse reaches whatever lies under it.
        if (auto* brandMark = kavex::loadBrandMarkDrawable())
        {
            const juce::Rectangle<float> box ((float) (juce::jmax (getWidth() - 48, 0) - 6), (float) (getHeight() - 27), 20.0f, 20.0f);

            // Also called for the small repaints of the meters, so the drawable is rendered only
            // when its own corner is being redrawn.
            if (g.clipRegionIntersects (box.getSmallestIntegerContainer()))
                brandMark->drawWithin (g, box, juce::RectanglePlacement::centred, 0.85f);
        }
    }
}

void KavexTorvaAudioProcessorEditor::paintBackdrop (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (kavex::kBackground);

    // removeFromLeft() and removeFromRight() cut the strips off the full bounds, which leaves the
    // same middle that panelArea() works out for itself.
    auto cheeks = getLocalBounds();
    drawWoodCheek (g, cheeks.removeFromLeft (kCheekWidth), true);
    drawWoodCheek (g, cheeks.removeFromRight (kCheekWidth), false);

    const auto panel = panelArea (width, height);
    const auto wp = (float) panel.getWidth();
    const auto hp = (float) panel.getHeight();
    const auto left = (float) panel.getX();

    if (const auto image = kavex::loadPanelBackgroundImage(); image.isValid())
    {
        // Images are drawn at the context's current opacity, and the cheeks leave a
        // translucent black behind: without this the white ground shows through the panel.
        g.setOpacity (1.0f);
        g.drawImage (image, panel.toFloat(), juce::RectanglePlacement::stretchToFit);

        // Darkens the image along the diagonal, from the lighter top right corner to the darker
        // bottom left one.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x8c000000), left + wp, 0.0f,
            juce::Colour (0xcc000000), left, hp, false));
        g.fillRect (panel);

        // A faint warm glow: the last argument makes the gradient radial, centred at 80% of the
        // width and 10% of the height, and it has faded out at the distance of the second point.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0fc7b796), left + 0.8f * wp, 0.1f * hp,
            juce::Colour (0x00ffffff), left + 0.24f * wp, 0.82f * hp, true));
        g.fillRect (panel);
    }
    else
    {
        // Without an image the panel gets a plain vertical gradient made from its own base colour,
        // so the view does not depend on the asset.
        const auto top = kavex::kPanel.brighter (0.08f).darker (0.35f);
        const auto bottom = kavex::kPanel.darker (0.15f).darker (0.35f);
        g.setGradientFill (juce::ColourGradient (top, left, 0.0f, bottom, left, hp, false));
        g.fillRect (panel);
    }

    g.setColour (kavex::kPanelOutline.withAlpha ((juce::uint8) 0x80));
    g.drawRect (panel.toFloat(), 1.0f);
}

void KavexTorvaAudioProcessorEditor::paintLogo (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto hp = juce::jmax (getHeight(), 0);
    // In a window at least 58 high, h1 is 54 and tH 38, which leaves 16. The logo gets 14 of that
    // and is 52 high. In a lower window the heights shrink towards 0 but do not turn negative.
    const auto h1 = juce::jmax (juce::jmin (hp, 58), 4) - 4;
    const auto wl = juce::jmax (width - 48, 32) - 32;
    const auto tH = juce::jmin (h1, 38);
    const auto rest = h1 - tH;

    const juce::Rectangle<int> textArea (40, 14, wl, tH);
    const auto logoArea = (width - 48 >= 33 && rest >= 1) ? textArea.withHeight (tH + juce::jmin (rest, 14)) : textArea;

    if (! g.clipRegionIntersects (logoArea))
        return;

    if (auto* logo = kavex::loadTorvaLogoDrawable())
    {
        const auto narrowed = logoArea.toFloat().reduced (2.0f, 0.0f);
        // Limits the logo to 180 wide around the same centre; at a width of 900 it runs from 360
        // to 540.
        const auto box = narrowed.withSizeKeepingCentre (juce::jmin (narrowed.getWidth(), 180.0f), narrowed.getHeight());
        logo->drawWithin (g, box, juce::RectanglePlacement::centred, 0.98f);
        return;
    }

    // The panel outline's colour, in the context's own default font.
    g.setColour (kavex::kPanelOutline.withAlpha ((juce::uint8) 0x80));
    g.drawFittedText ("Kavex Torva", textArea, juce::Justification::centred, 1);
}

void KavexTorvaAudioProcessorEditor::paintSettingsView (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto panel = panelArea (width, height);

    g.setColour (kSettingsPanelFill);
    g.fillRect (panel);
    g.setColour (kSettingsPanelOutline);
    g.drawRect (panel.toFloat(), 1.0f);

    const SettingsColumns c (width, height);
    // Stacks title, gap, heading and hint, each taking at most what the ones above leave. A height
    // of 240 gives a title of 28, the heading at y 52 and the hint at 74, ending at 96, just above
    // the first learn row at 100. A low window shrinks the later parts to 0 rather than to
    // negative heights.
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
    drawPaintedText (g, "Click LEARN then move a MIDI CC controller.", kSettingsHint, hint, { 44, y3, c.colX, juce::jmin (hText, 22) }, juce::Justification::topLeft, 2);
    drawPaintedText (g, "QUALITY", kavex::kLabelTone, heading, { c.rightX, y2, c.rightW, hHead }, juce::Justification::centredLeft, 1);
    drawPaintedText (g, "Higher oversampling reduces aliasing at higher CPU cost.", kSettingsHint, hint, { c.rightX, y3, c.rightW, juce::jmin (hText, 20) }, juce::Justification::topLeft, 1);

    // Placed from the bottom edge: at a height of 240 it runs from 210 to 224, with 16 pixels
    // below it.
    const auto footerHeight = juce::jmin (c.ch, 14);
    drawPaintedText (g, footerText(), kSettingsFooter, kavex::makeBodyMonoFont (9.0f, kPlain, 0.01f),
        { 44, juce::jmax (height, 32) - footerHeight - 16, c.cw, footerHeight }, juce::Justification::bottomRight, 1);
}

void KavexTorvaAudioProcessorEditor::drawWoodCheek (juce::Graphics& g, juce::Rectangle<int> area, bool isLeft)
{
    // Loaded on the first call and then shared by every editor of the process, so opening a
    // further window does not load the textures again.
    static const auto left = kavex::loadSideWoodTextureImage();
    static const auto right = kavex::loadSideWoodTextureImageMirrored();
    const auto& texture = isLeft ? left : right;

    // The cheeks mirror each other: the inner side, towards the panel, is the right edge of the
    // left cheek and the left edge of the right one. Shading and edge line below rely on this.
    const auto innerX = (float) (isLeft ? area.getRight() : area.getX());
    const auto outerX = (float) (isLeft ? area.getX() : area.getRight());
    const auto y = (float) area.getY();

    if (texture.isValid())
    {
        g.setTiledImageFill (texture, area.getX(), area.getY(), 1.0f);
        g.fillRect (area);

        // Black at 0x59 alpha beside the panel, easing to 0x26 at the window's edge.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x59000000), innerX, y, juce::Colour (0x26000000), outerX, y, false));
        g.fillRect (area);
    }
    else
    {
        const auto centreX = (float) area.getCentreX();
        g.setGradientFill (juce::ColourGradient (kavex::kWoodLight, centreX, y, kavex::kWoodDark, centreX, (float) area.getBottom(), false));
        g.fillRect (area);
    }

    if (area.getHeight() > 0)
    {
        // A darker line one pixel wide on the cheek's innermost column: x 23 on the left cheek,
        // the first column on the right one.
        g.setColour (juce::Colour (0x99000000));
        g.fillRect (isLeft ? area.getRight() - 1 : area.getX(), area.getY(), 1, area.getHeight());
    }
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::refresh()
{
    // Polled from onFrame(), so a change made in the processor, such as a controller just learned,
    // shows up at the next refresh without a callback into the editor.
    refreshMidiLearnButtons();
    syncPresetSelectionFromCurrentState();
    updateBypassText();
}

void KavexTorvaAudioProcessorEditor::onFrame (double timestampSeconds)
{
    // The clock tells how many periods this frame completes, and the meters take one step for
    // each, so their speed follows time and not the frame rate. A frame that completes three steps
    // them three times; one that completes none leaves them still.
    for (auto steps = meterClock.advance (timestampSeconds); steps > 0; --steps)
    {
        vuMeter.advance();
        heroComponent.advance();
    }

    // Once, however many periods a late frame completes.
    if (refreshClock.advance (timestampSeconds) > 0)
        refresh();
}

void KavexTorvaAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &settingsButton)
    {
        settingsOpen = ! settingsOpen;
        // Called directly, because the window keeps its size and the framework would not call it.
        // The repaint() then lets paint() find the changed flag and rebuild the backdrop.
        resized();
        repaint();
        return;
    }

    const auto slot = learnSlotOf (button);

    if (slot < 0)
        return;

    if (learnButtonMouseWatcher.rightPressed)
    {
        // Used up at once, or the next left click would clear the slot as well.
        learnButtonMouseWatcher.rightPressed = false;
        audioProcessor.clearMidiLearn (slot);
    }
    else
    {
        audioProcessor.toggleMidiLearn (slot);
    }

    // Shows the new state right away instead of at the next refresh.
    refreshMidiLearnButtons();
    syncPresetSelectionFromCurrentState();
}

void KavexTorvaAudioProcessorEditor::refreshMidiLearnButtons()
{
    const auto buttons = learnButtons();

    for (int slot = 0; slot < (int) buttons.size(); ++slot)
    {
        const auto cc = audioProcessor.midiCcForSlot[slot].load();
        // Learning comes first: a slot waiting for a controller shows the dots even if it already
        // has one. Otherwise a negative number means none is assigned, and 74 shows as CC74.
        const auto text = audioProcessor.midiLearnSlot.load() == slot ? juce::String ("...")
                          : cc < 0                                    ? juce::String ("LEARN")
                                                                      : "CC" + juce::String (cc);

        // Runs at every refresh, so a text that has not changed is left alone.
        if (buttons[(size_t) slot]->getButtonText() != text)
            buttons[(size_t) slot]->setButtonText (text);
    }
}

void KavexTorvaAudioProcessorEditor::updateBypassText()
{
    const juce::String text (bypassButton.getToggleState() ? "BYPASS ON" : "BYPASS OFF");

    if (bypassButton.getButtonText() != text)
        bypassButton.setButtonText (text);
}

std::array<juce::TextButton*, KavexTorvaAudioProcessor::kNumLearnSlots> KavexTorvaAudioProcessorEditor::learnButtons() noexcept
{
    // The index is the slot number passed to the processor, so the order has to be that of the
    // knob list in the constructor.
    return { &inputLearnButton, &driveLearnButton, &toneLearnButton, &clipLearnButton, &outputLearnButton, &mixLearnButton };
}

int KavexTorvaAudioProcessorEditor::learnSlotOf (const juce::Button* button) noexcept
{
    const auto buttons = learnButtons();
    const auto found = std::find (buttons.begin(), buttons.end(), button);
    // Gives -1 for a button that belongs to no slot, which buttonClicked() ignores.
    return found == buttons.end() ? -1 : (int) std::distance (buttons.begin(), found);
}
