#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kavex::test
{
// Dispatches the message thread's queue (the calling thread must be the message thread)
// until condition holds or timeoutMs have passed; returns whether it held.
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 15000);

// Dispatches the queue for that long.
void dispatchMessagesFor (int milliseconds);
} // namespace kavex::test
