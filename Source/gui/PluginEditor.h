#pragma once

#include "../PluginProcessor.h"
#include "../presets/PresetBar.h"
#include "../presets/UserSettings.h"
#include "EditorZoom.h"
#include "FrameClock.h"
#include "KavexTorvaLookAndFeel.h"
#include "KnobControl.h"
#include "SettingsView.h"
#include "StandaloneWindowIcon.h"
#include "TorvaHeroComponent.h"
#include "VUMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The plug-in window: six knobs, meter, heat strip, preset display and bypass in the
// main view; MIDI learn, quality and auto gain in the settings view behind the gear.
// Both views are the same component; the gear only changes which children are shown.
// Everything the window shows lives in one content component laid out at 890 x 260 and
// scaled as a whole by the zoom: a host's own scale goes on the editor itself, so the
// zoom has to sit below it.
class KavexTorvaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Button::Listener
{
public:
    explicit KavexTorvaAudioProcessorEditor (KavexTorvaAudioProcessor&);
    ~KavexTorvaAudioProcessorEditor() override;

    void resized() override;
    // The host's own scale (a VST3 content scale, an LV2 ui:scaleFactor): it multiplies
    // the zoom.
    void setScaleFactor (float newScale) override;

    // The zoom the user picked, in percent (one of kavex::zoom::kPercents): the window takes
    // it, as far as the screen allows, and the session and the user's default keep it.
    void setZoom (int percent);
    // The zoom the window shows.
    int getZoomPercent() const noexcept;

    // The component that holds every child, in the unscaled 890 x 260 coordinates.
    juce::Component& getContent() noexcept { return content; }

    static void drawWoodCheek (juce::Graphics&, juce::Rectangle<int> area, bool isLeft);

    static constexpr int kEditorWidth = 890;
    static constexpr int kEditorHeight = 260;
    static constexpr double kRefreshSeconds = 0.033;

private:
    // Draws, lays out and takes the clicks of what the editor shows, at 100 %; the editor's
    // own members do the work.
    class Content : public juce::Component
    {
    public:
        explicit Content (KavexTorvaAudioProcessorEditor& ownerEditor)
            : owner (ownerEditor) {}

        void mouseDown (const juce::MouseEvent& e) override { owner.contentMouseDown (e); }
        void paint (juce::Graphics& g) override { owner.paintContent (g); }
        void paintOverChildren (juce::Graphics& g) override { owner.paintContentOverChildren (g); }
        void resized() override { owner.layOutContent(); }

    private:
        KavexTorvaAudioProcessorEditor& owner;
    };

    void contentMouseDown (const juce::MouseEvent&);
    void paintContent (juce::Graphics&);
    void paintContentOverChildren (juce::Graphics&);
    void layOutContent();

    // Brings the learn buttons, the preset display and the bypass text in step with the
    // processor; every 33 ms.
    void refresh();
    void buttonClicked (juce::Button*) override;

    // Called by the window on each frame it is about to show.
    void onFrame (double timestampSeconds);

    // The bypass text, and while bypassed (by the button or by the host) the lit button,
    // dimmed knobs and meter, and a heat strip without heat.
    void updateBypassView();

    void rememberZoom (int percent);
    void showZoom();
    void followSessionZoom();
    void showZoomMenu (juce::Point<int> screenPosition);
    void setUpdateCheckEnabled (bool enabled);

    void beginUpdateCheck();
    bool handleUpdateBadgeClick (juce::Point<int> position);
    void paintUpdateBadge (juce::Graphics&);

    void paintBackdrop (juce::Graphics&);
    void paintLogo (juce::Graphics&);

    //==============================================================================
    KavexTorvaAudioProcessor& audioProcessor;
    KavexTorvaLookAndFeel editorLookAndFeel;
    Content content{ *this };

    // In learn-slot order: input, drive, tone, clip, output, mix.
    std::array<std::unique_ptr<kavex::KnobControl>, KavexTorvaAudioProcessor::kNumLearnSlots> knobs;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;

    TorvaHeroComponent heroComponent;
    VUMeterComponent vuMeter;

    juce::TextButton bypassButton{ "BYPASS OFF" };
    juce::TextButton settingsButton;
    bool settingsOpen = false;

    SettingsView settingsView;

    kavex::PresetBar presetBar{ audioProcessor.valueTreeState, editorLookAndFeel };

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // In the Standalone only: a host's window is the host's.
    std::unique_ptr<kavex::StandaloneWindowIcon> windowIcon;

    bool updateAvailable = false;
    juce::String latestVersion;

    UserSettings userSettings;
    kavex::zoom::SnappingConstrainer zoomConstrainer;
    // What the user picked, and what the window shows (less where the screen is too small).
    int zoomPercent = kavex::zoom::kDefaultPercent;
    int shownZoomPercent = kavex::zoom::kDefaultPercent;
    float hostScale = 1.0f;

    // All that paint() draws (background, cheeks, panel and logo), composed once per
    // pixel scale: the meter and the heat strip repaint at 60 Hz over it.
    juce::Image backdropCache;
    float backdropCacheScale = 0.0f;

    // The meter and the heat strip step every 16 ms, and the texts refresh every 33 ms, on
    // the frames the window shows anyway rather than each on a timer of its own: every
    // timer wakes the program once more per period, while this way one wake-up eases both
    // displays, and the same frame draws them and whatever text changed.
    kavex::FrameClock meterClock{ VUMeterComponent::kStepSeconds }, refreshClock{ kRefreshSeconds };
    juce::VBlankAttachment frameAttachment{ this, [this] (double timestampSeconds)
        { onFrame (timestampSeconds); } };

    // Lets the tests play frames at chosen times.
    friend struct EditorFrameProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavexTorvaAudioProcessorEditor)
};
