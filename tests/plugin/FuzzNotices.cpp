// Fuzz target: the shown-once notices file ("notices.xml") is read from disk and may be anything.
#include "plugin/MessageCenter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = keldane::MessageCenter::parseMarkerBytes (data, size);
    int keys = 0;
    for (const auto& child : tree)
        keys += child.hasProperty ("key") ? 1 : 0;
    return keys < 0 ? 1 : 0;
}
