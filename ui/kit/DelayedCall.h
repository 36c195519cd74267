#pragma once
// One call on the message thread after a delay, owned by the component that asks for
// it: a newer request replaces the pending one, and destroying the owner drops it.
// (A pending juce::Timer::callAfterDelay outlives its owner and, when the plug-in is
// unloaded first, is never freed.)
//
//   DelayedCall tip;
//   tip.callAfter (200, [this] { showTip(); });

#include <juce_events/juce_events.h>

#include <functional>

namespace keldane
{
class DelayedCall : private juce::Timer
{
public:
    DelayedCall() = default;
    ~DelayedCall() override { stopTimer(); }

    void callAfter (int ms, std::function<void()> f)
    {
        pending = std::move (f);
        startTimer (ms);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        auto f = std::move (pending);
        pending = nullptr;
        if (f)
            f();
    }

    std::function<void()> pending;
};
} // namespace keldane
