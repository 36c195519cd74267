#pragma once
// A disk that fills up part-way through a save, as a quota or a full volume does: the
// atomic-save helper's writes store at most `budget` bytes in all (the last one falls short
// without an error), and every write after that fails with "No space left on device".
//
//   zr_test_support::FullDisk disk (200);
//   EXPECT_TRUE (store.write (file, payload, {}).failed());

#include "AtomicFileWrite.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace zr_test_support
{
class FullDisk
{
public:
    explicit FullDisk (std::size_t budget) : hook (&write)
    {
        room().store (budget);
    }

    /** Every file in folder (hidden ones too), for "nothing was left behind" checks. */
    static juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

private:
    static std::atomic<std::size_t>& room()
    {
        static std::atomic<std::size_t> bytes { 0 };
        return bytes;
    }

    static ssize_t write (int fd, const void* data, std::size_t size)
    {
        const auto allowed = std::min (size, room().load());
        if (allowed == 0)
        {
            errno = ENOSPC;
            return -1;
        }
        const auto n = ::write (fd, data, allowed);
        if (n > 0)
            room() -= static_cast<std::size_t> (n);
        return n;
    }

    keldane::AtomicFileWrite::ScopedWriteHook hook;
};
} // namespace zr_test_support
