#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace keldane
{

/** A message-thread timer that calls a function object.

        keldane::TimedCallback poll ([this] { checkFile(); });
        poll.startTimerHz (4);     // every 250 ms, on the message thread

    The timer stops when the object is destroyed. */
class TimedCallback final : public juce::Timer
{
public:
    explicit TimedCallback (std::function<void()> fn = {}) : callback (std::move (fn)) {}
    ~TimedCallback() override { stopTimer(); }

    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }

    JUCE_DECLARE_NON_COPYABLE (TimedCallback)
};

} // namespace keldane
