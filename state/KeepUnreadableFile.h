#pragma once

#include <juce_core/juce_core.h>

namespace keldane
{

/** Keeps the bytes of a user file that exists but could not be read, before a save replaces it:
    the file gets a second name beside it, "config.xml.unreadable", or "config.xml.unreadable-2",
    "-3", ... when that is taken, so an earlier kept file is never replaced.

        if (fileWasUnreadable)
        {
            const auto kept = keepUnreadableFile (file);
            if (kept.failed())
                return juce::Result::fail ("Couldn't keep " + file.getFileName() + ": " + kept.reason);
            log (file.getFileName() + " could not be read; kept it as " + kept.file.getFileName());
        }

    The kept name is a second link to the same bytes, so the original stays where it is until the
    save renames over it; where links are refused the file is moved instead. */
struct KeptFile
{
    juce::File file;     ///< the kept copy; empty when the file was already gone or on failure
    juce::String reason; ///< the system's reason when nothing could be kept

    bool failed() const noexcept { return reason.isNotEmpty(); }
};

KeptFile keepUnreadableFile (const juce::File& file);

} // namespace keldane
