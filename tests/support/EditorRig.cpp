/*
 * Drives a real editor from a test by sending mouse events into its window's peer and by calling
 * its refresh and frame callbacks directly. The rig moves the home folder to a temporary one
 * before it opens the editor, and gives the old home back when it goes. Clicks and drags need
 * showOnDesktop first, since the peer comes with the window. Both share one synthetic event clock
 * that only moves forward, while frames keep a time of their own.
 */
#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Reaches the editor's frame callback, which the window system calls on screen, and the
// refresh it runs every 33 ms.
struct EditorFrameProbe
{
    static void frame (juce::AudioProcessorEditor& editor, double timestampSeconds)
    {
        // The cast to a reference throws std::bad_cast if the editor is of another type.
        dynamic_cast<KavexTorvaAudioProcessorEditor&> (editor).onFrame (timestampSeconds);
    }

    static void refresh (juce::AudioProcessorEditor& editor)
    {
        dynamic_cast<KavexTorvaAudioProcessorEditor&> (editor).refresh();
    }
};

namespace kavex::test
{
void useConfigFolder (const juce::File& folder)
{
    // JUCE takes the application-data folder as "~/.config" (it does not read
    // XDG_CONFIG_HOME), so the home folder is what has to move.
    folder.createDirectory();
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

std::unique_ptr<juce::AudioProcessorEditor> openEditor (KavexTorvaAudioProcessor& processor)
{
    // The processor hands back its open editor if it still has one, so the previous owner must
    // destroy that editor before this is called again.
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
}

// Members initialise in the order of their declaration: previousHome reads HOME before the body
// changes it.
EditorRig::EditorRig (const juce::StringArray& updateServiceBaseUrls)
    : atomsPrimed (primeWindowManagerAtoms()),
      updateService (updateServiceBaseUrls, [this] (const juce::URL& page)
          { openedPages.push_back (page); })
{
    useConfigFolder (configFolder.getFile());
    processor.prepareToPlay (kSampleRate, kBlockSize);
    editor = openEditor (processor);
}

EditorRig::~EditorRig()
{
    // The editor goes while its config folder still exists and HOME still points there.
    editor.reset();
    configFolder.getFile().deleteRecursively();
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}

void EditorRig::showOnDesktop()
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    nextEventTime = juce::Time::currentTimeMillis();
}

void EditorRig::click (juce::Component& target, const bool rightButton)
{
    // Only the position comes from target; a component lying over its centre gets the click
    // instead.
    clickAt (content().getLocalPoint (&target, target.getLocalBounds().getCentre()), rightButton);
}

juce::Component& EditorRig::content()
{
    return dynamic_cast<KavexTorvaAudioProcessorEditor&> (*editor).getContent();
}

juce::Rectangle<int> EditorRig::boundsInContent (juce::Component& c)
{
    return content().getLocalArea (&c, c.getLocalBounds());
}

juce::Component* findDescendant (juce::Component& parent, const juce::String& componentId)
{
    // The list has each parent ahead of its children, so the first match is the depth-first one.
    // The starting component itself is not tested.
    for (auto* c : descendants (parent))
        if (c->getComponentID() == componentId)
            return c;

    return nullptr;
}

std::vector<juce::Component*> descendants (juce::Component& parent)
{
    std::vector<juce::Component*> found;

    for (auto* c : parent.getChildren())
    {
        // Added before its own children: A holding A1, followed by B, gives A, A1, B.
        found.push_back (c);

        for (auto* below : descendants (*c))
            found.push_back (below);
    }

    return found;
}

void EditorRig::clickAt (juce::Point<int> contentPosition, const bool rightButton)
{
    auto* peer = editor->getPeer();
    jassert (peer != nullptr);

    // From content coordinates to the screen, then to the window, so that a zoomed editor is still
    // hit at the right place.
    const auto position = peer->globalToLocal (content().localPointToGlobal (contentPosition.toFloat()));
    const juce::ModifierKeys pressed (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    const auto send = [&] (juce::ModifierKeys mods)
    {
        // A second apart, so that no two clicks make a double-click.
        nextEventTime += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextEventTime);
    };

    // The move without buttons puts the pointer over the target before the press. Three events
    // advance the clock by 3000 ms per click.
    send ({});
    send (pressed);
    send ({});
}

void EditorRig::drag (juce::Point<float> startOnScreen, juce::Point<int> by, int steps, juce::ModifierKeys held,
    const std::function<void (int step)>& afterMove)
{
    auto* peer = editor->getPeer();
    jassert (peer != nullptr);

    const auto start = peer->globalToLocal (startOnScreen);
    const auto pressed = held.withFlags (juce::ModifierKeys::leftButtonModifier);
    // Well apart from the last click or drag, so that the press makes no double-click.
    nextEventTime += 2000;
    const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        nextEventTime += 30;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextEventTime);
    };

    // Mouse events take their keys from the keyboard's state, not from the event.
    juce::ModifierKeys::currentModifiers = held;
    send (start, held);
    send (start, pressed);

    for (int step = 1; step <= steps; ++step)
    {
        // Multiplying before dividing keeps the whole-pixel rounding from adding up: 10 pixels in
        // 3 steps gives 3, 6, 10. The last move is exactly at the end, so the release adds no
        // distance.
        send (start + (by * step / steps).toFloat(), pressed);

        if (afterMove)
            afterMove (step);
    }

    send (start + by.toFloat(), held);
    // This state is global to the process; left set, the held keys would leak into later events.
    juce::ModifierKeys::currentModifiers = {};
}

void EditorRig::tick()
{
    EditorFrameProbe::refresh (*editor);
}

void EditorRig::frame (double timestampSeconds)
{
    // Kept so that frames() goes on from here: after a frame at 1.0 it plays 1.016, 1.032 and so
    // on, and without one it starts at 0.016.
    lastFrameTime = timestampSeconds;
    EditorFrameProbe::frame (*editor, timestampSeconds);
}

void EditorRig::frames (int count)
{
    for (int i = 0; i < count; ++i)
        frame (lastFrameTime + 0.016);
}

void EditorRig::renderBlock (const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    buffer.clear();
    // processBlock takes a buffer it may change, so it gets a copy.
    auto blockMidi = midi;
    processor.processBlock (buffer, blockMidi);
}

juce::Image EditorRig::snapshot()
{
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

std::vector<juce::Label*> EditorRig::labelsReading (const juce::String& text)
{
    std::vector<juce::Label*> found;

    for (auto* label : childrenOfType<juce::Label>())
        if (label->getText() == text)
            found.push_back (label);

    return found;
}

void EditorRig::reopenWithUserPresets (const std::vector<UserPresetBank::Group>& groups)
{
    // Must come first, or the processor would return the old editor instead of building one that
    // reads the new file.
    editor.reset();
    UserPresetBank bank;
    bank.groups = groups;
    bank.rebuildFlat();
    // On failure this returns from the function at once, leaving editor null.
    ASSERT_TRUE (bank.saveToDefaultFile());
    editor = openEditor (processor);
}

void EditorRig::setParameter (const juce::String& id, const float plainValue)
{
    auto* param = processor.valueTreeState.getParameter (id);
    jassert (param != nullptr);
    // The host side works in 0 to 1, so the plain value is converted through the parameter's own
    // range.
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

float EditorRig::parameter (const juce::String& id) const
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}
} // namespace kavex::test
