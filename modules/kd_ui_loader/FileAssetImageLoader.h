#pragma once
// Images and texts from a folder of plain files (development and tests).
//
//   FileAssetImageLoader loader (juce::File ("/path/to/art"));

#include "ImageLoader.h"

namespace KeldaneDigital::UILoading
{
class FileAssetImageLoader : public ImageLoader
{
public:
    explicit FileAssetImageLoader (const juce::File& root);

    juce::Image loadImageByFilename (const juce::String& name) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const override;
    juce::String getStringFromAsset (const juce::String& name) const override;

    juce::OwnedArray<juce::Image> loadImageSequenceFromFilenames (const std::vector<juce::String>& names) const;

private:
    /** The child file of a name, or a default file when the name would leave the root. */
    juce::File childFor (const juce::String& name) const;

    juce::File root;
};
} // namespace KeldaneDigital::UILoading
