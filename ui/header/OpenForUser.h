#pragma once
// Hands a file, folder or web address to the desktop ("xdg-open"), as one argument of a
// program started directly (never through a shell), so no character of a path can change
// what runs. Tests replace the opener to see what would have been opened.
//
//   keldane::platform::openForUser (folder.getFullPathName());
//   keldane::platform::opener() = [&] (const juce::String& what) { seen.add (what); return true; };

#include <juce_core/juce_core.h>

#include <functional>

namespace keldane::platform
{
/** The function every open goes through; reset it to the default with `opener() = {}`. */
std::function<bool (const juce::String&)>& opener();

/** Opens a path or address with the user's default application; false when it could not start. */
bool openForUser (const juce::String& pathOrUrl);

/** The default opener: runs "xdg-open" with the argument, detached, without a shell. */
bool runXdgOpen (const juce::String& pathOrUrl);
} // namespace keldane::platform
