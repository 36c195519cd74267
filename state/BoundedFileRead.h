#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace keldane
{

/** The bytes of a file that comes from outside, read up to a limit.

        const auto read = BoundedFileRead::of (file, 1 << 20);
        if (read.status == BoundedFileRead::ok)
            parse (read.bytes.getData(), read.bytes.getSize());

    A file over the limit is refused before it is opened (and again if it grew while being
    read); a file that cannot be opened or that gives a read error is `unreadable`, never
    taken as shorter than it is. */
struct BoundedFileRead
{
    enum Status
    {
        ok,
        missing,    ///< no such file
        tooLarge,   ///< more than the limit
        unreadable, ///< exists, but opening or reading it failed
    };

    Status status = missing;
    juce::MemoryBlock bytes; ///< the whole file when `ok`

    static BoundedFileRead of (const juce::File& file, std::int64_t maxBytes);
};

} // namespace keldane
