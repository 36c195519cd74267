#pragma once
// Images and texts from the asset pack. Decoded images go into the framework's
// process-wide image cache under the entry name, so every editor in the process
// shares them; a sequence of more than ten frames is decoded on a thread pool.
//
//   PackedAssetImageLoader loader (gx::packedassets::createDefaultSource());
//   auto background = loader.loadImageByFilename ("background.jpg");

#include "ImageLoader.h"
#include "gantrix_packedassets/DefaultSource.h"

#include <optional>

namespace KeldaneDigital::UILoading
{
class PackedAssetImageLoader : public ImageLoader
{
public:
    explicit PackedAssetImageLoader (gx::packedassets::SourcePtr source);

    juce::Image loadImageByFilename (const juce::String& name) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const override;
    juce::String getStringFromAsset (const juce::String& name) const override;

    /** The single-image path: cache first, then decode the entry. */
    juce::Image loadOne (const juce::String& name) const;

    /** The raw bytes of an entry (nothing for a null source or an empty name). */
    std::optional<std::vector<uint8_t>> fetchBytes (const juce::String& name) const;

    juce::OwnedArray<juce::Image> loadImageSequenceFromFilenames (const std::vector<juce::String>& names) const;

private:
    gx::packedassets::SourcePtr source;
};
} // namespace KeldaneDigital::UILoading
