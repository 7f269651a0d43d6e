#include "MessagePump.h"

namespace juce::detail
{
// The framework's own plug-in wrappers pump the Linux message queue through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace kavex::test
{
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }

        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (2);
    }
}

void dispatchMessagesFor (int milliseconds)
{
    dispatchMessagesUntil ([]
        { return false; },
        milliseconds);
}
} // namespace kavex::test
