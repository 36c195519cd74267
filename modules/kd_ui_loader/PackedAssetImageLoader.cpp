/*
 * Serves images and texts from a packed asset source. Every image goes through loadOne, which
 * checks the process-wide JUCE image cache under a 64-bit hash of the entry name before fetching
 * and decoding the bytes. The sequence overloads build names with sequenceNames and decode them
 * through decodeSequence on the packed-image pool.
 */
#include "PackedAssetImageLoader.h"

#include "ImageDecodePool.h"
#include "gantrix_packedassets/Utf8Text.h"

namespace KeldaneDigital::UILoading
{
PackedAssetImageLoader::PackedAssetImageLoader (gx::packedassets::SourcePtr s) : source (std::move (s)) {}

std::optional<std::vector<uint8_t>> PackedAssetImageLoader::fetchBytes (const juce::String& name) const
{
    if (source == nullptr || name.isEmpty())
        return std::nullopt;
    return source->getBytes (name.toStdString());
}

juce::Image PackedAssetImageLoader::loadOne (const juce::String& name) const
{
    // The key depends only on the name, not on the source.
    const auto key = name.hashCode64();
    auto cached = juce::ImageCache::getFromHashCode (key);
    if (cached.isValid())
        return cached;

    const auto bytes = fetchBytes (name);
    // A missing entry and an empty one both give an invalid image. Nothing is cached for them, so
    // a later call asks the source again.
    if (! bytes || bytes->empty())
        return {};

    auto image = juce::ImageFileFormat::loadFrom (bytes->data(), bytes->size());
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::Image PackedAssetImageLoader::loadImageByFilename (const juce::String& name) const
{
    return loadOne (name);
}

juce::OwnedArray<juce::Image> PackedAssetImageLoader::loadImageSequenceFromFilenames (const std::vector<juce::String>& names) const
{
    // Runs on pool threads for sequences of more than ten names. No onParallelMiss is passed, so
    // failed frames are simply left out of the result.
    return decodeSequence (names, packedImageThreadPool(), [this] (const juce::String& name) { return loadOne (name); });
}

juce::OwnedArray<juce::Image> PackedAssetImageLoader::loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, count, suffix));
}

juce::OwnedArray<juce::Image> PackedAssetImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, indices, suffix));
}

juce::OwnedArray<juce::Image> PackedAssetImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, parts, suffix));
}

juce::String PackedAssetImageLoader::getStringFromAsset (const juce::String& name) const
{
    const auto bytes = fetchBytes (name);
    return bytes ? gx::packedassets::textFromUtf8Bytes (bytes->data(), bytes->size()) : juce::String();
}
} // namespace KeldaneDigital::UILoading
