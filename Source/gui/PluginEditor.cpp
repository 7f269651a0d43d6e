#include "PluginEditor.h"

#include "AssetLoaders.h"
#include "ComponentIds.h"
#include "Palette.h"
#include "PlacingTooltipWindow.h"
#include "../presets/SavePresetDialog.h"
#include "../update/UpdateCheck.h"

namespace
{
const juce::Colour kBubbleText{ 0xffd8c39a };
const juce::Colour kBubbleBackground{ 0xfa2f3338 };

constexpr int kCheekWidth = 24;

// The panel between the wood cheeks.
juce::Rectangle<int> panelArea (int width, int height)
{
    return { kCheekWidth, 0, juce::jmax (width - 2 * kCheekWidth, 0), juce::jmax (height, 0) };
}
} // namespace

//==============================================================================
KavexTorvaAudioProcessorEditor::KavexTorvaAudioProcessorEditor (KavexTorvaAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      heroComponent (p),
      vuMeter (p),
      settingsView (p)
{
    setOpaque (true);
    content.setOpaque (true);
    addAndMakeVisible (content);

    setLookAndFeel (&editorLookAndFeel);
    editorLookAndFeel.setColour (juce::TooltipWindow::textColourId, kBubbleText);
    editorLookAndFeel.setColour (juce::BubbleComponent::backgroundColourId, kBubbleBackground);
    editorLookAndFeel.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::transparentBlack);

    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        windowIcon = std::make_unique<kavex::StandaloneWindowIcon> (*this, kavex::loadApplicationIconImage());

    auto tips = std::make_unique<kavex::PlacingTooltipWindow> (&content, 450);
    tips->setLookAndFeel (&editorLookAndFeel);
    // The update badge is painted, not a component, yet it is there to be clicked.
    tips->paintedObstacles = [this]
    {
        return updateAvailable && ! settingsOpen ? std::vector<juce::Rectangle<int>>{ kavex::update::getBadgeArea (content.getWidth()) }
                                                 : std::vector<juce::Rectangle<int>>{};
    };
    tooltipWindow = std::move (tips);

    struct KnobText
    {
        const char* caption;
        const char* tooltip;
    };

    // In learn-slot order.
    constexpr KnobText knobTexts[]{ { "INPUT", "Drive level feeding the saturation engine" },
        { "DRIVE", "Main saturation amount" },
        { "TONE", "Tilt tone of harmonics (dark to bright): the more drive, the more it shapes; bright also lifts the highs" },
        { "CLIP", "Clip transients harder for denser heat" },
        { "OUTPUT", "Final output trim" },
        { "MIX", "Dry/Wet blend" } };

    for (std::size_t slot = 0; slot < knobs.size(); ++slot)
    {
        knobs[slot] = std::make_unique<kavex::KnobControl> (p, (int) slot, knobTexts[slot].caption, knobTexts[slot].tooltip, &content);
        content.addAndMakeVisible (*knobs[slot]);
    }

    auto& state = audioProcessor.valueTreeState;

    content.addAndMakeVisible (heroComponent);
    content.addAndMakeVisible (vuMeter);

    settingsButton.setComponentID (kavex::ids::kSettingsButton);
    settingsButton.setButtonText ({});
    settingsButton.addListener (this);
    settingsButton.setTooltip ("Open settings and MIDI learn");
    // In its corner, the tip would otherwise fall over the bypass button.
    settingsButton.getProperties().set (kavex::PlacingTooltipWindow::kCoversNothing, true);
    content.addAndMakeVisible (settingsButton);

    bypassButton.setComponentID (kavex::ids::kBypassButton);
    bypassButton.setTooltip ("Global bypass");
    bypassButton.setClickingTogglesState (true);
    bypassButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xeb9aa2ad));
    bypassButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfaf1d34a));
    content.addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (state, kavex::params::kBypass, bypassButton);
    bypassButton.onClick = [this]
    { updateBypassView(); };

    content.addChildComponent (presetBar);

    settingsView.onLearnClicked = [this]
    { presetBar.refresh(); };
    settingsView.onZoomChosen = [this] (int percent)
    { setZoom (percent); };
    settingsView.onUpdateCheckChanged = [this] (bool enabled)
    { setUpdateCheckEnabled (enabled); };
    content.addChildComponent (settingsView);
    // The gear stays above the view.
    settingsButton.toFront (false);

    refresh();

    setConstrainer (&zoomConstrainer);
    setResizable (true, true);
    zoomPercent = kavex::zoom::choose (audioProcessor.editorZoomPercent.load(), userSettings.getDefaultZoomPercent());
    settingsView.showZoom (zoomPercent);
    showZoom();

    const auto updateCheckEnabled = userSettings.isUpdateCheckEnabled();
    settingsView.showUpdateCheckEnabled (updateCheckEnabled);

    if (updateCheckEnabled)
        beginUpdateCheck();
}

KavexTorvaAudioProcessorEditor::~KavexTorvaAudioProcessorEditor()
{
    // The button attachment is a member declared before its button, so left to the member
    // order it would detach from a button already destroyed.
    bypassAttachment.reset();
    tooltipWindow.reset();

    settingsButton.removeListener (this);

    // A save dialog left open outlives the editor; it must not keep drawing with this
    // look and feel.
    kavex::dismissSavePresetWindows (editorLookAndFeel);
    setLookAndFeel (nullptr);
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::contentMouseDown (const juce::MouseEvent& e)
{
    if (handleUpdateBadgeClick (e.getPosition()))
        return;

    if (e.mods.isPopupMenu() && ! settingsOpen)
        showZoomMenu (e.getScreenPosition());
}

void KavexTorvaAudioProcessorEditor::showZoomMenu (juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&editorLookAndFeel);
    menu.addSectionHeader ("ZOOM");

    for (const auto percent : kavex::zoom::kPercents)
        menu.addItem (percent, juce::String (percent) + " %", true, percent == zoomPercent);

    // Where the click was, and scaled with the window like everything in it.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&content).withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        [safeThis = juce::Component::SafePointer<KavexTorvaAudioProcessorEditor> (this)] (int result)
        {
            if (safeThis != nullptr && result != 0)
                safeThis->setZoom (result);
        });
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::resized()
{
    // The corner and hosts may ask for any size; the window keeps to the offered ones that
    // fit on the screen.
    const auto snapped = kavex::zoom::fitting (kavex::zoom::nearestTo ({ getWidth(), getHeight() }), hostScale, kavex::zoom::workAreaFor (*this));

    if (const auto size = kavex::zoom::sizeFor (snapped); size != juce::Point<int> (getWidth(), getHeight()))
    {
        setSize (size.x, size.y);
        return;
    }

    // A size the editor did not ask for is the user's (the corner) or the host's choice.
    if (snapped != shownZoomPercent)
    {
        shownZoomPercent = snapped;

        if (snapped != zoomPercent)
            rememberZoom (snapped);
    }

    // Exactly the window: the rounding of its sides leaves the two scales a hair apart.
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) kEditorWidth, (float) getHeight() / (float) kEditorHeight));
    content.setBounds (0, 0, kEditorWidth, kEditorHeight);
}

void KavexTorvaAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    AudioProcessorEditor::setScaleFactor (newScale);
    showZoom();
}

void KavexTorvaAudioProcessorEditor::setZoom (int percent)
{
    if (! kavex::zoom::isOffered (percent))
        return;

    rememberZoom (percent);
    showZoom();
}

int KavexTorvaAudioProcessorEditor::getZoomPercent() const noexcept
{
    return shownZoomPercent;
}

void KavexTorvaAudioProcessorEditor::rememberZoom (int percent)
{
    zoomPercent = percent;
    audioProcessor.editorZoomPercent.store (percent);
    userSettings.setDefaultZoomPercent (percent);
    settingsView.showZoom (percent);
}

void KavexTorvaAudioProcessorEditor::showZoom()
{
    // Clamped to the screen for now, without changing what the user chose.
    shownZoomPercent = kavex::zoom::fitting (zoomPercent, hostScale, kavex::zoom::workAreaFor (*this));
    const auto size = kavex::zoom::sizeFor (shownZoomPercent);
    setSize (size.x, size.y);
}

void KavexTorvaAudioProcessorEditor::setUpdateCheckEnabled (bool enabled)
{
    userSettings.setUpdateCheckEnabled (enabled);

    // Turned on: ask now rather than at the next window.
    if (enabled)
        beginUpdateCheck();
}

void KavexTorvaAudioProcessorEditor::layOutContent()
{
    const auto width = content.getWidth();
    const auto height = content.getHeight();
    const auto inner = juce::jmax (width - 48, 0);
    const auto xo = inner - 852 > 0 ? (inner - 852) / 2 : 0;

    settingsButton.setBounds (width - 21, 10, 18, 18);
    presetBar.setBounds (67, 26, kavex::PresetBar::kBarWidth, 24);
    bypassButton.setBounds (inner - 110, 26, 92, 24);
    heroComponent.setBounds (62, 72, inner - 76, 32);
    vuMeter.setBounds (xo + 384, 112, 132, juce::jmax (height, 198) - 126);

    // x and size of each knob in learn-slot order; big knobs stand 6 px higher.
    constexpr std::pair<int, int> knobPlaces[]{ { 272, 100 }, { 148, 112 }, { 44, 112 }, { 640, 112 }, { 528, 100 }, { 734, 112 } };

    for (std::size_t slot = 0; slot < knobs.size(); ++slot)
    {
        const auto [x, size] = knobPlaces[slot];
        knobs[slot]->setAreas ({ xo + x, size == 112 ? 114 : 120, size, size }, { xo + x, 211, size, 16 });
        knobs[slot]->setVisible (! settingsOpen);
    }

    for (auto* c : std::initializer_list<juce::Component*>{ &heroComponent, &vuMeter, &bypassButton, &presetBar })
        c->setVisible (! settingsOpen);

    settingsView.setBounds (SettingsView::boundsInEditor (width, height));
    settingsView.setVisible (settingsOpen);
    settingsButton.setVisible (true);
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::paintContent (juce::Graphics& g)
{
    const auto width = content.getWidth();
    const auto height = content.getHeight();

    if (width <= 0 || height <= 0)
        return;

    // Everything below the children is still between view switches and resizes, so it is
    // composed once and then only copied: the meter and the heat strip repaint at 60 Hz,
    // and each of their frames then costs one image copy of their own area behind them.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt ((float) width * scale);
    const auto pixelHeight = juce::roundToInt ((float) height * scale);

    if (! backdropCache.isValid() || ! juce::exactlyEqual (backdropCacheScale, scale) || backdropCache.getWidth() != pixelWidth || backdropCache.getHeight() != pixelHeight)
    {
        backdropCache = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
        backdropCacheScale = scale;

        // The settings view covers the panel, logo and all, with its own.
        juce::Graphics cg (backdropCache);
        cg.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (cg);
        paintLogo (cg);
    }

    g.setOpacity (1.0f);

    if (juce::exactlyEqual (scale, 1.0f))
    {
        // The same copy as drawing the image, but a fill is clipped rectangle by rectangle,
        // where a drawn image would be clipped through an edge table of the whole window:
        // a frame's scattered small repaints (the meter's bars, the heat strip) paid for
        // that on every frame.
        g.setTiledImageFill (backdropCache, 0, 0, 1.0f);
        g.fillRect (content.getLocalBounds());
    }
    else
        g.drawImage (backdropCache, content.getLocalBounds().toFloat());

    // Below the children, and not cached: it comes and goes with the update check. Where the
    // bypass button covers the badge it also takes the click, so it must be what is seen there.
    if (! settingsOpen)
        paintUpdateBadge (g);
}

void KavexTorvaAudioProcessorEditor::paintContentOverChildren (juce::Graphics& g)
{
    if (! settingsOpen)
    {
        if (auto* brandMark = kavex::loadBrandMarkDrawable())
        {
            const juce::Rectangle<float> box ((float) (juce::jmax (content.getWidth() - 48, 0) - 6), (float) (content.getHeight() - 27), 20.0f, 20.0f);

            if (g.clipRegionIntersects (box.getSmallestIntegerContainer()))
                brandMark->drawWithin (g, box, juce::RectanglePlacement::centred, 0.85f);
        }
    }
}

void KavexTorvaAudioProcessorEditor::paintBackdrop (juce::Graphics& g)
{
    const auto width = content.getWidth();
    const auto height = content.getHeight();

    g.fillAll (kavex::kBackground);

    auto cheeks = content.getLocalBounds();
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

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x8c000000), left + wp, 0.0f,
            juce::Colour (0xcc000000), left, hp, false));
        g.fillRect (panel);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0fc7b796), left + 0.8f * wp, 0.1f * hp,
            juce::Colour (0x00ffffff), left + 0.24f * wp, 0.82f * hp, true));
        g.fillRect (panel);
    }
    else
    {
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
    const auto width = content.getWidth();
    const auto hp = juce::jmax (content.getHeight(), 0);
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
        const auto box = narrowed.withSizeKeepingCentre (juce::jmin (narrowed.getWidth(), 180.0f), narrowed.getHeight());
        logo->drawWithin (g, box, juce::RectanglePlacement::centred, 0.98f);
        return;
    }

    // The panel outline's colour, in the context's own default font.
    g.setColour (kavex::kPanelOutline.withAlpha ((juce::uint8) 0x80));
    g.drawFittedText ("Kavex Torva", textArea, juce::Justification::centred, 1);
}

void KavexTorvaAudioProcessorEditor::drawWoodCheek (juce::Graphics& g, juce::Rectangle<int> area, bool isLeft)
{
    static const auto left = kavex::loadSideWoodTextureImage();
    static const auto right = kavex::loadSideWoodTextureImageMirrored();
    const auto& texture = isLeft ? left : right;

    const auto innerX = (float) (isLeft ? area.getRight() : area.getX());
    const auto outerX = (float) (isLeft ? area.getX() : area.getRight());
    const auto y = (float) area.getY();

    if (texture.isValid())
    {
        // The texture's breadth is the cheek's: the shipped one is drawn at twice the
        // pixels, so that a zoom up to 200 % still shows it sharp.
        const auto density = juce::jmax (1.0f, (float) texture.getWidth() / (float) kCheekWidth);
        g.setFillType (juce::FillType (texture, juce::AffineTransform::scale (1.0f / density).translated ((float) area.getX(), (float) area.getY())));
        g.fillRect (area);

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
        g.setColour (juce::Colour (0x99000000));
        g.fillRect (isLeft ? area.getRight() - 1 : area.getX(), area.getY(), 1, area.getHeight());
    }
}

//==============================================================================
void KavexTorvaAudioProcessorEditor::refresh()
{
    settingsView.refreshMidiLearnButtons();
    presetBar.refresh();

    for (auto& knob : knobs)
        knob->refresh();

    updateBypassView();
    followSessionZoom();
}

void KavexTorvaAudioProcessorEditor::followSessionZoom()
{
    // A session loaded while the window is open brings its own zoom; it is the session's,
    // not the user's new default.
    if (const auto sessionZoom = audioProcessor.editorZoomPercent.load(); sessionZoom != zoomPercent && kavex::zoom::isOffered (sessionZoom))
    {
        zoomPercent = sessionZoom;
        settingsView.showZoom (sessionZoom);
        showZoom();
    }
}

void KavexTorvaAudioProcessorEditor::onFrame (double timestampSeconds)
{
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
        layOutContent();
        repaint();
    }
}

void KavexTorvaAudioProcessorEditor::updateBypassView()
{
    // The button's own state as soon as it is clicked; the host's bypass from the processor.
    const auto engaged = bypassButton.getToggleState() || audioProcessor.isBypassEngaged();
    const juce::String text (engaged ? "BYPASS ON" : "BYPASS OFF");

    if (bypassButton.getButtonText() != text)
        bypassButton.setButtonText (text);

    if ((bool) bypassButton.getProperties()[kavex::ids::kEngagedProperty] != engaged)
    {
        bypassButton.getProperties().set (kavex::ids::kEngagedProperty, engaged);
        bypassButton.repaint();
    }

    for (auto& knob : knobs)
        knob->setDimmed (engaged);

    vuMeter.setDimmed (engaged);
    heroComponent.setBypassed (engaged);
}
