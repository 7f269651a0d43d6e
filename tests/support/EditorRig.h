#pragma once

#include "gui/PluginEditor.h"
#include "presets/UserPresetBank.h"
#include "update/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// A prepared processor with its real editor, created the way a host does, and ways to
// reach the editor's children and to click them through the window system's event path.
namespace kavex::test
{
// The first component of that id below parent, depth first; every component below it.
juce::Component* findDescendant (juce::Component& parent, const juce::String& componentId);
std::vector<juce::Component*> descendants (juce::Component& parent);

class EditorRig
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 64;

    // The editor's update check asks these base URLs (none: it asks nothing and finds no
    // update); the download page it would open is recorded in openedPages.
    explicit EditorRig (const juce::StringArray& updateServiceBaseUrls = {});
    ~EditorRig();

    // Puts the editor into a window of its own, so that clicks travel the real route.
    void showOnDesktop();

    // Left or right button pressed and released over the middle of target.
    void click (juce::Component& target, bool rightButton = false);
    // The same at a point in the content's coordinates (the editor's at 100 %), wherever
    // the click then goes.
    void clickAt (juce::Point<int> contentPosition, bool rightButton = false);

    // A mouse drag through the window's peer: a press at startOnScreen, steps moves each a
    // further equal part of the way to startOnScreen + by, and the release there, with held
    // down throughout. afterMove, when given, runs after each move with its step (1 to steps).
    void drag (juce::Point<float> startOnScreen, juce::Point<int> by, int steps, juce::ModifierKeys held = {},
        const std::function<void (int step)>& afterMove = {});

    // One run of the editor's 33 ms refresh.
    void tick();

    // One frame of the editor's window at this time, in seconds: what the window system
    // calls before it shows a frame.
    void frame (double timestampSeconds);
    // That many frames 16 ms apart, after the last one played: as many meter steps.
    void frames (int count);

    // One block of silence with this MIDI through the real processBlock.
    void renderBlock (const juce::MidiBuffer& midi = {});

    juce::Image snapshot();

    // Everything the editor shows sits in its content component, at 100 % whatever the zoom.
    juce::Component& content();

    // The component of that id anywhere inside the editor.
    template <typename ComponentType = juce::Component>
    ComponentType& child (const juce::String& componentId)
    {
        auto* found = dynamic_cast<ComponentType*> (findDescendant (*editor, componentId));
        jassert (found != nullptr);
        return *found;
    }

    // Every component of that type inside the editor, in creation order, depth first.
    template <typename ComponentType>
    std::vector<ComponentType*> childrenOfType()
    {
        std::vector<ComponentType*> found;

        for (auto* c : descendants (*editor))
            if (auto* typed = dynamic_cast<ComponentType*> (c))
                found.push_back (typed);

        return found;
    }

    // A component's rectangle in the content's coordinates.
    juce::Rectangle<int> boundsInContent (juce::Component& c);

    // The labels reading text, in creation order: a knob's caption before its learn row's.
    std::vector<juce::Label*> labelsReading (const juce::String& text);

    // The bank is read when an editor opens: writes these groups as the user preset file,
    // then opens a new editor in place of the old one.
    void reopenWithUserPresets (const std::vector<UserPresetBank::Group>& groups);

    void setParameter (const juce::String& id, float plainValue);
    float parameter (const juce::String& id) const;

    // Before the GUI opens the display: see primeWindowManagerAtoms.
    bool atomsPrimed;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile configFolder;
    // The home the rig replaced with configFolder, given back when it goes.
    const juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    std::vector<juce::URL> openedPages;
    kavex::update::ScopedServiceForTesting updateService;
    KavexTorvaAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

private:
    juce::int64 nextEventTime = 0;
    double lastFrameTime = 0.0;
};

// A fresh editor for processor, as a host asks for one.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (KavexTorvaAudioProcessor& processor);

// JUCE looks up the window manager's atoms once, when it opens the display, and only
// takes those that already exist; a bare virtual X server without a window manager has
// none of them, and JUCE's windows then fail to open. Creates them as a window manager
// would. Returns false without a display.
bool primeWindowManagerAtoms();

// Makes folder the user's home, so that the application-data folder is folder/.config and
// no test reads or writes the real user preset file.
void useConfigFolder (const juce::File& folder);
} // namespace kavex::test
