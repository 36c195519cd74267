#include "FolderUtils.h"

namespace keldane::folders
{

juce::File child (const juce::File& folder, const juce::String& name)
{
    auto base = folder.getFullPathName();
    if (! base.endsWithChar (juce::File::getSeparatorChar()))
        base << juce::File::getSeparatorChar();
    return juce::File (base + name);
}

juce::Array<juce::File> entriesOf (const juce::File& folder)
{
    juce::Array<juce::File> result;
    // Without ignoreHiddenFiles the listing includes names starting with ".".
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        result.add (entry.getFile());
    return result;
}

bool isRealFolder (const juce::File& file)
{
    return file.isDirectory() && ! file.isSymbolicLink();
}

bool nameTaken (const juce::File& file)
{
    // A dangling link does not "exist", yet a move onto it would replace it.
    return file.exists() || file.isSymbolicLink();
}

void removeIfEmptyOrOnlyDsStore (const juce::File& folder)
{
    auto left = entriesOf (folder);
    if (left.size() == 1 && left.getReference (0).getFileName() == ".DS_Store")
    {
        if (! left.getReference (0).deleteFile())
            return;
        left.clear();
    }
    if (left.isEmpty())
        folder.deleteFile();
}

} // namespace keldane::folders
