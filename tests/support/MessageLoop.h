#pragma once
// Running JUCE's message loop from a test, on the thread that owns it.
//
//   pumpMessages (50);                                   // let timers and async calls run
//   ASSERT_TRUE (pumpMessages (3000, [&] { return done; }));

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's Linux message queue: runs one pending message, or returns false when there is none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zr_test_support
{
/** Dispatches pending messages for about ms milliseconds, or until done() holds.
    Returns whether done() held (always false without one). */
inline bool pumpMessages (int ms, const std::function<bool()>& done = {})
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (done && done())
            return true;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return done && done();
}
} // namespace zr_test_support
