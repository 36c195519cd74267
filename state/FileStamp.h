#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace keldane
{

/** A file's modification time to the nanosecond plus its size: enough to notice a change
    made by another process within the same second (the framework's file times are whole
    seconds on Linux).

        auto before = FileStamp::of (file);
        ...
        if (FileStamp::of (file) != before) reload();
*/
struct FileStamp
{
    bool exists = false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t size = 0;

    static FileStamp of (const juce::File& file);

    bool operator== (const FileStamp&) const = default;
};

} // namespace keldane
