#pragma once

#include "../PluginProcessor.h"
#include "../presets/PresetBar.h"
#include "FrameClock.h"
#include "KavexTorvaLookAndFeel.h"
#include "KnobControl.h"
#include "TorvaHeroComponent.h"
#include "VUMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The plug-in window: six knobs, meter, heat strip, preset display and bypass in the
// main view; MIDI learn, quality and auto gain in the settings view behind the gear.
// Both views are the same component; the gear only changes which children are shown.
class KavexTorvaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Button::Listener
{
public:
    explicit KavexTorvaAudioProcessorEditor (KavexTorvaAudioProcessor&);
    ~KavexTorvaAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    static void drawWoodCheek (juce::Graphics&, juce::Rectangle<int> area, bool isLeft);

    static constexpr int kEditorWidth = 890;
    static constexpr int kEditorHeight = 260;
    static constexpr double kRefreshSeconds = 0.033;

private:
    // Brings the learn buttons, the preset display and the bypass text in step with the
    // processor; every 33 ms.
    void refresh();
    void buttonClicked (juce::Button*) override;

    // Called by the window on each frame it is about to show.
    void onFrame (double timestampSeconds);

    void refreshMidiLearnButtons();
    // The bypass text, and while bypassed (by the button or by the host) the lit button,
    // dimmed knobs and meter, and a heat strip without heat.
    void updateBypassView();

    void beginUpdateCheck();
    bool handleUpdateBadgeClick (juce::Point<int> position);
    void paintUpdateBadge (juce::Graphics&);

    void paintBackdrop (juce::Graphics&);
    void paintLogo (juce::Graphics&);
    void paintSettingsView (juce::Graphics&);

    std::array<juce::TextButton*, KavexTorvaAudioProcessor::kNumLearnSlots> learnButtons() noexcept;
    int learnSlotOf (const juce::Button*) noexcept;

    // Learn buttons take a right-click as "forget this controller"; the button itself
    // reports only that it was clicked, so the press is noted on the way down.
    struct LearnButtonMouseWatcher : public juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override { rightPressed = e.mods.isPopupMenu(); }
        void mouseUp (const juce::MouseEvent&) override { rightPressed = false; }

        bool rightPressed = false;
    };

    //==============================================================================
    KavexTorvaAudioProcessor& audioProcessor;
    KavexTorvaLookAndFeel editorLookAndFeel;

    // In learn-slot order: input, drive, tone, clip, output, mix.
    std::array<std::unique_ptr<kavex::KnobControl>, KavexTorvaAudioProcessor::kNumLearnSlots> knobs;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::unique_ptr<ComboBoxAttachment> qualityAttachment;
    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;

    TorvaHeroComponent heroComponent;
    VUMeterComponent vuMeter;

    juce::TextButton bypassButton{ "BYPASS OFF" };
    juce::TextButton settingsButton;
    bool settingsOpen = false;

    juce::TextButton inputLearnButton{ "LEARN" }, driveLearnButton{ "LEARN" }, toneLearnButton{ "LEARN" },
        clipLearnButton{ "LEARN" }, outputLearnButton{ "LEARN" }, mixLearnButton{ "LEARN" };
    juce::Label inputLearnLabel, driveLearnLabel, toneLearnLabel, clipLearnLabel, outputLearnLabel, mixLearnLabel;

    juce::Label qualityLabel;
    juce::ComboBox qualityBox;
    juce::ToggleButton autoGainToggle;
    kavex::PresetBar presetBar{ audioProcessor.valueTreeState, editorLookAndFeel };

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    bool updateAvailable = false;
    juce::String latestVersion;

    LearnButtonMouseWatcher learnButtonMouseWatcher;

    // All that paint() draws (background, cheeks, panel, logo or the settings texts),
    // composed once per view, size and pixel scale: the meter and the heat strip repaint
    // at 60 Hz over it.
    juce::Image backdropCache;
    float backdropCacheScale = 0.0f;
    bool backdropCacheShowsSettings = false;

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
