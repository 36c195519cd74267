// The State's lock order: a parameter's listener lock first (the framework holds it while it
// reports a gesture, and the State then takes its own lock), the State's lock second. So no
// parameter listener may ever run while the State's lock is held, whatever the operation.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
/** Listens to one parameter and asks, each time it is told of a change, whether another
    thread could take the State's lock at that moment. */
struct LockProbe final : juce::AudioProcessorParameter::Listener
{
    LockProbe (State& s, juce::AudioProcessorParameter& p) : state (s), param (p) { param.addListener (this); }
    ~LockProbe() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++notifications;
        bool free = false;
        std::thread other ([&] {
            if (state.getLock().tryEnter())
            {
                free = true;
                state.getLock().exit();
            }
        });
        other.join();
        underLock += free ? 0 : 1;
    }
    void parameterGestureChanged (int, bool) override {}

    State& state;
    juce::AudioProcessorParameter& param;
    int notifications = 0, underLock = 0;
};

struct Instance
{
    statetest::SixParameterProcessor proc;
    State state { "ZOR", 1, 2, UndoScope::PerSlot };
    juce::MemoryBlock chunk;
    juce::ValueTree preset;
    juce::AudioProcessorParameter& drive() { return *proc.parameters.getParameter ("drive"); }

    /** Attached, with a session chunk and a preset at drive 0.7, then drive at 0.1. */
    void withSavedState()
    {
        proc.attachTo (state);
        proc.setPlain ("drive", 0.7f);
        state.writeSession (chunk);
        preset = state.savePresetTree();
        proc.setPlain ("drive", 0.1f);
    }
};
} // namespace

TEST (LockOrder, ParameterListenersNeverRunUnderTheStateLock)
{
    struct Case
    {
        const char* operation;
        std::function<void (Instance&)> setUp; // runs before the probe listens
        std::function<void (Instance&)> run;
    };
    const Case cases[] = {
        { "attach (factory defaults)", [] (Instance& i) { i.proc.setPlain ("drive", 0.9f); },
          [] (Instance& i) { i.proc.attachTo (i.state); } },
        { "preset factory defaults",
          [] (Instance& i) { i.proc.attachTo (i.state); i.proc.setPlain ("drive", 0.9f); },
          [] (Instance& i) { i.state.applyFactoryDefaults (keldane::FactoryScope::Preset); } },
        { "slot switch",
          [] (Instance& i) {
              i.proc.attachTo (i.state);
              i.state.setActiveSlot (1);
              i.proc.setPlain ("drive", 0.8f);
          },
          [] (Instance& i) { i.state.setActiveSlot (0); } },
        { "undo", [] (Instance& i) { i.proc.attachTo (i.state); i.proc.drag ("drive", 0.8f); },
          [] (Instance& i) { i.state.jumpTo (i.state.undoCount() - 1); } },
        { "preset load", [] (Instance& i) { i.withSavedState(); }, [] (Instance& i) { i.state.loadPresetTree (i.preset); } },
        { "session read", [] (Instance& i) { i.withSavedState(); },
          [] (Instance& i) { i.state.readSession (i.chunk.getData(), (int) i.chunk.getSize()); } },
        { "session parameters only", [] (Instance& i) { i.withSavedState(); },
          [] (Instance& i) { i.state.restoreParamsFromSession (i.chunk.getData(), (int) i.chunk.getSize()); } },
    };

    for (const auto& c : cases)
    {
        Instance instance;
        c.setUp (instance);
        LockProbe probe (instance.state, instance.drive());
        c.run (instance);
        EXPECT_GT (probe.notifications, 0) << c.operation << " changed no parameter";
        EXPECT_EQ (probe.underLock, 0) << c.operation << " notified a parameter under the State's lock";
    }
}

TEST (LockOrder, AGestureDuringSessionReadsOnAnotherThreadNeverDeadlocks)
{
    Instance instance;
    instance.withSavedState();
    const auto& chunk = instance.chunk;

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::thread host ([&] {
        while (! stop)
        {
            instance.state.readSession (chunk.getData(), (int) chunk.getSize());
            ++reads;
        }
    });

    // Keep dragging until the other thread has read a few sessions, however the
    // scheduler shares the processor between the two.
    for (int k = 0; k < 200 || reads.load() < 20; ++k)
        instance.proc.drag ("drive", k % 2 == 0 ? 0.2f : 0.6f); // the listener lock, then the State's
    stop = true;
    host.join();
    EXPECT_GT (reads.load(), 0);
}
