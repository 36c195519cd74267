#pragma once
// Access to a generated table of binary resources linked into the program (the
// shape JUCE's BinaryData produces: a name table, its length, a resource accessor
// and a source-file-name accessor).
//
//   BinaryAssetLoader assets (BinaryData::namedResourceList, BinaryData::namedResourceListSize,
//                             BinaryData::getNamedResource, BinaryData::getNamedResourceOriginalFilename);
//   auto text = assets.getStringFromAsset ("strings.csv");     // looks up resource strings_csv

#include <juce_core/juce_core.h>

#include <functional>

namespace KeldaneDigital::BinaryAssetUtilities
{
class BinaryAssetLoader
{
public:
    using ResourceAccessor = std::function<const char* (const char* resourceName, int& size)>;
    using FilenameAccessor = std::function<const char* (const char* resourceName)>;
    using Visitor = std::function<void (const char* resourceName, const char* data, int size, const juce::String& sourceFileName)>;

    BinaryAssetLoader (const char* const* names, int numNames, ResourceAccessor getResource, FilenameAccessor getFilename);
    virtual ~BinaryAssetLoader() = default;

    /** knob-1.png → knob1_png: spaces become "_", dots become "_", hyphens are removed. */
    static juce::String getResourceName (const juce::String& fileName);

    const char* getBinaryDataForFile (const juce::String& fileName, int& size) const;
    juce::String getStringFromAsset (const juce::String& fileName) const;
    juce::String getResourceFilename (const char* resourceName) const;

    /** Calls visit for each resource whose source file name starts with prefix and has data. */
    void iterateResources (const juce::String& prefix, const Visitor& visit) const;

protected:
    const char* const* names;
    int numNames;
    ResourceAccessor getResource;
    FilenameAccessor getFilename;
};
} // namespace KeldaneDigital::BinaryAssetUtilities
