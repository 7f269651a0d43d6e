#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Driving real components from a test: the message loop, the modal window on screen and
// key presses delivered through the window's peer as the window system delivers them.
namespace kavex::test
{
// Dispatches queued messages until condition holds or timeoutMs has passed; returns
// whether it held.
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 15000);

// Dispatches messages until the queue is empty.
void dispatchPendingMessages();

// Dispatches queued messages for about milliseconds.
void dispatchMessagesFor (int milliseconds);

// The alert window currently in its modal state, if one is.
juce::AlertWindow* currentModalAlertWindow();

// The popup menu's window, while one is open.
juce::Component* openMenuWindow();

// Dismisses every open popup menu and waits until none is modal any more.
void closeMenus();

// A key press delivered to target and then to its parents until one uses it, as the
// window system's route does for the focused component. Aimed rather than sent through
// the peer: parallel test processes share one display and take its keyboard focus from
// each other.
bool pressKey (juce::Component& target, const juce::KeyPress& key);

// A left click at a point of target (its own coordinates), through its window's peer,
// so that hit-testing, focus and modal blocking work as for a real mouse.
void clickAt (juce::Component& target, juce::Point<int> position);

// One key press per character, to target.
void typeText (juce::Component& target, const juce::String& text);
} // namespace kavex::test
