#pragma once

#include "../PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The view behind the gear, over the panel between the wood cheeks: MIDI learn per knob,
// the oversampling quality, auto gain, the zoom and the update check. The parameters go
// through attachments and learning through the processor; the zoom and the update switch
// are the editor's, so they are handed out through the callbacks.
class SettingsView : public juce::Component,
                     private juce::Button::Listener
{
public:
    explicit SettingsView (KavexTorvaAudioProcessor&);
    ~SettingsView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // "..." on the slot waiting to learn, "CC n" on a learnt one, "LEARN" otherwise.
    void refreshMidiLearnButtons();

    // What the view shows, without calling back.
    void showZoom (int percent);
    void showUpdateCheckEnabled (bool enabled);

    std::function<void (int percent)> onZoomChosen;
    std::function<void (bool enabled)> onUpdateCheckChanged;
    // After each learn button click.
    std::function<void()> onLearnClicked;

    // Where the view lies in an editor of that size (its content at 100 %).
    static juce::Rectangle<int> boundsInEditor (int editorWidth, int editorHeight);

private:
    void buttonClicked (juce::Button*) override;
    int learnSlotOf (const juce::Button*) const noexcept;

    // Learn buttons take a right-click as "forget this controller"; the button itself
    // reports only that it was clicked, so the press is noted on the way down.
    struct LearnButtonMouseWatcher : public juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override { rightPressed = e.mods.isPopupMenu(); }
        void mouseUp (const juce::MouseEvent&) override { rightPressed = false; }

        bool rightPressed = false;
    };

    KavexTorvaAudioProcessor& audioProcessor;

    // In learn-slot order.
    std::array<juce::TextButton, KavexTorvaAudioProcessor::kNumLearnSlots> learnButtons;
    std::array<juce::Label, KavexTorvaAudioProcessor::kNumLearnSlots> learnLabels;
    LearnButtonMouseWatcher learnButtonMouseWatcher;

    juce::Label qualityLabel;
    juce::ComboBox qualityBox;
    juce::ToggleButton autoGainToggle;
    juce::Label zoomLabel;
    juce::ComboBox zoomBox;
    juce::ToggleButton updateCheckToggle;

    // After the controls they bind, so that they go first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> qualityAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoGainAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsView)
};
