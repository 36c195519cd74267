/*
 * Serves the ImageLoader interface from a generated resource table. A file name becomes a resource
 * name, and its bytes are decoded once and kept in JUCE's ImageCache under a hash of that name.
 * Sequence loads build a list of file names and hand it to decodeSequence with the shared thread
 * pool.
 */
#include "BinaryAssetImageLoader.h"

#include "ImageDecodePool.h"

namespace KeldaneDigital::UILoading
{
juce::Image BinaryAssetImageLoader::loadImageByFilename (const juce::String& fileName) const
{
    if (fileName.isEmpty())
        return {};
    return loadImageFromBinaryData (getResourceName (fileName));
}

juce::Image BinaryAssetImageLoader::loadImageFromBinaryData (const juce::String& resourceName) const
{
    if (! getResource)
        return {};
    int size = 0;
    const char* data = getResource (resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};

    // The 64-bit hash of the resource name is the cache key, so the same name decodes once; the
    // cache is checked only after the data is found.
    const auto key = resourceName.hashCode64();
    if (auto cached = juce::ImageCache::getFromHashCode (key); cached.isValid())
        return cached;

    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::OwnedArray<juce::Image> BinaryAssetImageLoader::loadImageSequenceFromFilenames (const std::vector<juce::String>& names) const
{
    // Calling through the ImageLoader base dispatches virtually, so a subclass's override of
    // loadImageByFilename is used; the second lambda logs each name that fails.
    return decodeSequence (names, sharedThreadPool(),
                           [this] (const juce::String& name) { return static_cast<const ImageLoader*> (this)->loadImageByFilename (name); },
                           [] (const juce::String& name) { juce::Logger::writeToLog ("Could not load " + name); });
}

juce::OwnedArray<juce::Image> BinaryAssetImageLoader::loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, count, suffix));
}

juce::OwnedArray<juce::Image> BinaryAssetImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, indices, suffix));
}

juce::OwnedArray<juce::Image> BinaryAssetImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, parts, suffix));
}

juce::String BinaryAssetImageLoader::getStringFromAsset (const juce::String& fileName) const
{
    return BinaryAssetLoader::getStringFromAsset (fileName);
}
} // namespace KeldaneDigital::UILoading
