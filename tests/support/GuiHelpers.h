#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Driving real components from a test: the message loop, the modal window on screen and
// key presses delivered through the window's peer as the window system delivers them.
namespace kavex::test
{
// Dispatches queued messages until condition holds or timeoutMs has passed; returns
// whether it held.
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Dispatches messages until the queue is empty.
void dispatchPendingMessages();

// Dispatches queued messages for about milliseconds.
void dispatchMessagesFor (int milliseconds);

// The alert window currently in its modal state, if one is.
juce::AlertWindow* currentModalAlertWindow();

// A key press through the window's peer: it reaches the focused component and climbs to
// its parents until one uses it.
bool pressKey (juce::Component& window, const juce::KeyPress& key);

// A left click at a point of target (its own coordinates), through its window's peer,
// so that hit-testing, focus and modal blocking work as for a real mouse.
void clickAt (juce::Component& target, juce::Point<int> position);

// One key press per character.
void typeText (juce::Component& window, const juce::String& text);
} // namespace kavex::test
