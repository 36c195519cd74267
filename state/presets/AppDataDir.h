#pragma once

#include <juce_core/juce_core.h>

namespace keldane::appDataDir
{

/** Where the maker's products keep their per-user data, and the one-time merge of folders that
    older releases created under other spellings of the maker's name.

        auto folder = keldane::appDataDir::userProductDir ("Zorelle Ririv");
        // ~/.config/Keldane/Zorelle Ririv, with older folders merged in once per process

    Nothing here reports failures: what cannot be moved stays where it was, and the product
    folder is returned all the same (it may not exist yet). */

/** The user's application-data folder ($XDG_CONFIG_HOME or ~/.config). */
juce::File userBaseDir();

/** The product folder under the user's application-data folder, after adopting older folders. */
juce::File userProductDir (const juce::String& product);

/** base + "Keldane" + the product name made a legal file name. Pure. */
juce::File productDir (const juce::File& base, const juce::String& product);

/** productDir (base, product), after merging the older folders into it once per process. */
juce::File adopt (const juce::File& base, const juce::String& product);

/** Older product folders to merge, in merge order. */
juce::Array<juce::File> legacyDirs (const juce::File& base, const juce::String& product);

/** The older maker folder names, in the order they are tried. */
juce::StringArray legacyVendors();

/** Moves the content of source into target without replacing anything; returns how many
    entries moved. Entries whose name already exists in the target stay in the source. */
int mergeMove (const juce::File& source, const juce::File& target);

} // namespace keldane::appDataDir
