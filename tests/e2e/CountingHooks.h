#pragma once

#include <cstddef>
#include <cstdint>

/**
    Counts heap allocations and blocking lock operations made by the calling
    thread while a CountingScope is alive, anywhere in the process: the host,
    JUCE's VST3 hosting, the plug-in's VST3 wrapper and the plug-in itself.
    The program replaces malloc and friends and the pthread lock functions
    (exported to the plug-in through the link's dynamic list).

        zr_e2e::CountingScope scope;
        instance->processBlock (buffer, midi);
        EXPECT_EQ (scope.allocations(), 0);
*/
namespace zr_e2e
{

/** Blocking lock operations (mutex and rwlock locks, condition and semaphore waits) and
    mutex try-locks, split by who called them: the plug-in's binary, or anything else (the host). */
struct LockRecord
{
    static constexpr int maxDistinct = 16;
    const void* pluginAddresses[maxDistinct] {};
    int pluginDistinct = 0;
    std::int64_t pluginLocks = 0;
    std::int64_t pluginTryLocks = 0;
    std::int64_t hostLocks = 0;
};

/** Tells the hooks which loaded binary is the plug-in (any address inside it). */
void setPluginAddress (const void* anyAddressInPlugin);

class CountingScope
{
public:
    CountingScope();
    ~CountingScope();

    std::int64_t allocations() const;
    const LockRecord& lockRecord() const;

private:
    bool previous;
};

/** True when the hooks are linked into this program. */
bool hooksActive();

} // namespace zr_e2e
