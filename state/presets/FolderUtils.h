#pragma once

#include <juce_core/juce_core.h>

namespace keldane::folders
{

/** folder + "/" + name, taking the name as one plain component. Unlike File::getChildFile it
    never treats a name such as "~x" or "/x" as a path of its own. */
juce::File child (const juce::File& folder, const juce::String& name);

/** Every entry of a folder (files and folders, hidden ones included), not recursive and
    without following symbolic links into other folders. */
juce::Array<juce::File> entriesOf (const juce::File& folder);

/** A folder that is not a symbolic link. */
bool isRealFolder (const juce::File& file);

/** True when anything, a dangling symbolic link included, carries this path. */
bool nameTaken (const juce::File& file);

/** Removes a folder left holding nothing, or nothing but ".DS_Store". */
void removeIfEmptyOrOnlyDsStore (const juce::File& folder);

} // namespace keldane::folders
