/*
 * Runs the message loop by hand and feeds input to components while a test waits. The waits all
 * pull from the system queue one message at a time; closeMenus and dispatchMessagesFor are built
 * on dispatchMessagesUntil. Clicks pass through the window's peer, whereas keys are handed
 * straight to the component.
 */
#include "GuiHelpers.h"

namespace juce::detail
{
// The framework's own step of its message loop (its modal loops are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace kavex::test
{
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        // With true the call returns at once on an empty queue; the sleep keeps the wait from
        // spinning.
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void dispatchMessagesFor (int milliseconds)
{
    dispatchMessagesUntil ([]
        { return false; },
        milliseconds);
}

juce::AlertWindow* currentModalAlertWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

juce::Component* openMenuWindow()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing alone may leave the window modal until further messages have run. Any other modal
    // component also prolongs this wait, up to the default timeout.
    dispatchMessagesUntil ([]
        { return juce::Component::getCurrentlyModalComponent() == nullptr; });
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    // A key handler may delete its own component, which turns the weak reference null; the check
    // at the end of the body stops the loop before it asks for a parent.
    for (juce::WeakReference<juce::Component> c (&target); c != nullptr; c = c->getParentComponent())
    {
        if (c->keyPressed (key))
            return true;

        if (c == nullptr)
            break;
    }

    return false;
}

void clickAt (juce::Component& target, juce::Point<int> position)
{
    auto* const peer = target.getPeer();

    if (peer == nullptr)
        return;

    const auto inPeer = peer->globalToLocal (target.localPointToGlobal (position).toFloat());
    const auto send = [&] (juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
            inPeer,
            buttons,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::Time::currentTimeMillis());
    };

    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    send ({});
}

void typeText (juce::Component& target, const juce::String& text)
{
    for (const auto character : text)
        pressKey (target, juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}
} // namespace kavex::test
