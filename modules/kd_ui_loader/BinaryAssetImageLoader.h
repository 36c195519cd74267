/*
 * Joins the resource-table loader and the ImageLoader interface in one class, which inherits the
 * table constructor and overrides the interface's image, sequence and text methods.
 */
#pragma once
// Images and texts from a generated binary-resource table linked into the program.

#include "ImageLoader.h"
#include "kd_binary_asset_utilities/BinaryAssetLoader.h"

namespace KeldaneDigital::UILoading
{
class BinaryAssetImageLoader : public BinaryAssetUtilities::BinaryAssetLoader, public ImageLoader
{
public:
    using BinaryAssetLoader::BinaryAssetLoader;

    juce::Image loadImageByFilename (const juce::String& fileName) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const override;
    // Both bases have a getStringFromAsset; this override forwards to the table version.
    juce::String getStringFromAsset (const juce::String& fileName) const override;

    // Takes a resource name as stored in the table, not a file name.
    juce::Image loadImageFromBinaryData (const juce::String& resourceName) const;
    juce::OwnedArray<juce::Image> loadImageSequenceFromFilenames (const std::vector<juce::String>& names) const;
};
} // namespace KeldaneDigital::UILoading
