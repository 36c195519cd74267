// Fuzz target: a host session chunk read into a product state with the six host parameters,
// and the bounded value-tree reader on its own. Any input must be refused or applied cleanly.

#include "../TestSupport.h"
#include "BoundedTreeReader.h"
#include "ZorState.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Instance
{
    Instance()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread: reads apply at once
        proc.attachTo (state);
        state.addSessionSection ("PRESETS", [] (juce::ValueTree&) {}, [] (const juce::ValueTree&) {});
    }

    statetest::SixParameterProcessor proc;
    ZorState state;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Instance instance;

    keldane::readTreeBounded (data, size);

    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    if (instance.state.readSession (data, static_cast<int> (size)))
    {
        // Whatever was accepted must leave a state that writes, switches and undoes.
        juce::MemoryBlock out;
        instance.state.writeSession (out);
        instance.state.setActiveSlot (1 - instance.state.getActiveSlot());
        instance.state.jumpTo (instance.state.undoCount() - 1);
        (void) instance.state.resampling.get();
        (void) instance.state.windowSize.instanceWindowWidth.get();
    }
    return 0;
}
