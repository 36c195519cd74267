#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace keldane
{

/** Keeps the bytes of a user file that exists but could not be read, before a save replaces it:
    the file gets a second name beside it, "config.xml.unreadable", or "config.xml.unreadable-2",
    "-3", ... when that is taken, so an earlier kept file is never replaced. A save calls
    keepUnreadableBeforeSave (below), which also writes the log line.

    The kept name is a second link to the same bytes, so the original stays where it is until the
    save renames over it; where links are refused the file is moved instead. */
struct KeptFile
{
    juce::File file;     ///< the kept copy; empty when the file was already gone or on failure
    juce::String reason; ///< the system's reason when nothing could be kept

    bool failed() const noexcept { return reason.isNotEmpty(); }
};

KeptFile keepUnreadableFile (const juce::File& file);

/** The step every save of a file that could not be read takes first: keeps it aside and says so
    in one line for the diagnostics log (`log` may be empty). Empty when the save may go on, else
    why not ("couldn't keep the unreadable file aside (...)").

        if (fileWasUnreadable)
            if (const auto why = keepUnreadableBeforeSave (file, onDiagnostic); why.isNotEmpty())
                return juce::Result::fail ("Couldn't write " + file.getFullPathName() + ": " + why);
*/
juce::String keepUnreadableBeforeSave (const juce::File& file, const std::function<void (const juce::String& line)>& log);

} // namespace keldane
