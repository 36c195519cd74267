#include "BoundedFileRead.h"

namespace keldane
{

BoundedFileRead BoundedFileRead::of (const juce::File& file, std::int64_t maxBytes)
{
    BoundedFileRead result;
    if (! file.existsAsFile())
        return result;

    if (file.getSize() > maxBytes)
    {
        result.status = tooLarge;
        return result;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.status = unreadable;
        return result;
    }

    // At most one byte past the limit, in case the file grew since its size was taken.
    const auto got = in.readIntoMemoryBlock (result.bytes, static_cast<ssize_t> (maxBytes + 1));
    if (in.getStatus().failed())
        result.status = unreadable;
    else if (static_cast<std::int64_t> (got) > maxBytes)
        result.status = tooLarge;
    else
        result.status = ok;

    if (result.status != ok)
        result.bytes.reset();
    return result;
}

} // namespace keldane
