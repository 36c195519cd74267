/*
 * Wraps a generated resource table. File names are turned into resource names and looked up
 * through the accessor. iterateResources walks the name table, maps each name back to its source
 * file name and visits those that match a prefix. Missing accessors or null pointers give empty
 * results instead of calls.
 */
#include "BinaryAssetLoader.h"

namespace KeldaneDigital::BinaryAssetUtilities
{
BinaryAssetLoader::BinaryAssetLoader (const char* const* n, int count, ResourceAccessor resource, FilenameAccessor filename)
    : names (n), numNames (count), getResource (std::move (resource)), getFilename (std::move (filename))
{
}

juce::String BinaryAssetLoader::getResourceName (const juce::String& fileName)
{
    // "my file.png" becomes "my_file_png".
    return fileName.replace (" ", "_").replace (".", "_").removeCharacters ("-");
}

const char* BinaryAssetLoader::getBinaryDataForFile (const juce::String& fileName, int& size) const
{
    size = 0;
    if (! getResource)
        return nullptr;
    return getResource (getResourceName (fileName).toRawUTF8(), size);
}

juce::String BinaryAssetLoader::getStringFromAsset (const juce::String& fileName) const
{
    int size = 0;
    const char* data = getBinaryDataForFile (fileName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::String::createStringFromData (data, size);
}

juce::String BinaryAssetLoader::getResourceFilename (const char* resourceName) const
{
    if (! getFilename || resourceName == nullptr)
        return {};
    const char* name = getFilename (resourceName);
    return name != nullptr ? juce::String::fromUTF8 (name) : juce::String();
}

void BinaryAssetLoader::iterateResources (const juce::String& prefix, const Visitor& visit) const
{
    if (names == nullptr || ! visit)
        return;

    for (int i = 0; i < numNames; ++i)
    {
        const char* resourceName = names[i];
        if (resourceName == nullptr)
            continue;
        const auto fileName = getResourceFilename (resourceName);
        // A resource without a recorded source file name is skipped, even when the prefix is
        // empty.
        if (fileName.isEmpty() || ! fileName.startsWith (prefix) || ! getResource)
            continue;
        int size = 0;
        const char* data = getResource (resourceName, size);
        // Resources whose accessor returns null or no bytes are not visited.
        if (data != nullptr && size > 0)
            visit (resourceName, data, size, fileName);
    }
}
} // namespace KeldaneDigital::BinaryAssetUtilities
