#include "KeepUnreadableFile.h"

#include "AtomicFileWrite.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace keldane
{
namespace
{

// More kept copies than this of one file means something keeps breaking it; stop there.
constexpr int maxKeptCopies = 1000;

juce::File keptName (const juce::File& file, int number)
{
    auto name = file.getFileName() + ".unreadable";
    if (number > 1)
        name << "-" << number;
    return file.getSiblingFile (name);
}

/** Moves source to target unless target exists; 0 or the errno. */
int moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();
#if defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without either: a check just before the move.
    if (target.exists())
        return EEXIST;
    return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? 0 : errno;
}

} // namespace

KeptFile keepUnreadableFile (const juce::File& file)
{
    KeptFile kept;
    for (int number = 1; number <= maxKeptCopies; ++number)
    {
        const auto target = keptName (file, number);

        auto error = ::link (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0 ? 0 : errno;
        if (error != 0 && error != EEXIST && error != ENOENT)
            error = moveWithoutReplacing (file, target);

        if (error == 0)
        {
            kept.file = target;
            return kept;
        }
        if (error == ENOENT)
            return kept; // gone already: nothing left to keep
        if (error != EEXIST)
        {
            kept.reason = systemErrorText (error);
            return kept;
        }
    }

    kept.reason = systemErrorText (EEXIST);
    return kept;
}

juce::String keepUnreadableBeforeSave (const juce::File& file, const std::function<void (const juce::String& line)>& log)
{
    const auto kept = keepUnreadableFile (file);
    if (kept.failed())
        return "couldn't keep the unreadable file aside (" + kept.reason + ")";
    if (kept.file != juce::File() && log)
        log (file.getFileName() + " could not be read; kept it as " + kept.file.getFileName());
    return {};
}

} // namespace keldane
