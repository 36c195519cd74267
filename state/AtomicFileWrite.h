#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace keldane
{

/** Replaces a user's file in one step, or not at all.

        const auto saved = AtomicFileWrite::replace (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (saved.failed())
            return juce::Result::fail ("Couldn't write " + file.getFileName() + ": " + saved.reason);

    The bytes go to a short-named hidden file in the target's folder (".zrsave-" and eight random
    characters, no extension, so a file left by a crash is never listed as a preset); every write
    is checked, then the file's size, then the data is flushed to the device (fsync) and the file
    renamed over the target. On any failure the temporary file is removed, the target is left as
    it was, and the outcome says which step failed with the system's reason for it.
    Any thread; it keeps no state. */
class AtomicFileWrite
{
public:
    enum class Step
    {
        none,    ///< nothing failed
        create,  ///< the temporary file could not be created
        write,   ///< a write failed or fell short
        replace, ///< the temporary file could not be renamed over the target
    };

    struct Outcome
    {
        Step failedStep = Step::none;
        juce::String reason; ///< the system's text, e.g. "No space left on device"

        bool failed() const noexcept { return failedStep != Step::none; }
    };

    static Outcome replace (const juce::File& target, const void* data, std::size_t size);

    /** Writes a block of memory, e.g. a MemoryOutputStream's contents. */
    static Outcome replace (const juce::File& target, const juce::MemoryBlock& bytes)
    {
        return replace (target, bytes.getData(), bytes.getSize());
    }

    /** The temporary files of this helper start with this (a crash may leave one behind). */
    static constexpr const char* tempPrefix = ".zrsave-";

    //==============================================================================
    /** The function that writes to the temporary file: ::write unless a test replaced it. */
    using WriteFunction = ssize_t (*) (int fd, const void* data, std::size_t size);

    /** Tests only: routes every write through another function while it lives (one at a time).

            AtomicFileWrite::ScopedWriteHook fullDisk ([] (int, const void*, std::size_t) -> ssize_t {
                errno = ENOSPC;
                return -1;
            });
    */
    class ScopedWriteHook
    {
    public:
        explicit ScopedWriteHook (WriteFunction function) noexcept;
        ~ScopedWriteHook();

        ScopedWriteHook (const ScopedWriteHook&) = delete;
        ScopedWriteHook& operator= (const ScopedWriteHook&) = delete;
    };
};

/** The system's text for an errno value ("Permission denied"). */
juce::String systemErrorText (int errorNumber);

} // namespace keldane
