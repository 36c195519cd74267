/*
 * Loads images and text from files under one root folder and refuses any name that resolves
 * outside it. Single images go through juce::ImageCache, keyed by the 64-bit hash of the full
 * path. Every sequence overload builds its file names first and loads each one through
 * loadImageByFilename.
 */
#include "FileAssetImageLoader.h"

namespace KeldaneDigital::UILoading
{
FileAssetImageLoader::FileAssetImageLoader (const juce::File& r) : root (r) {}

juce::File FileAssetImageLoader::childFor (const juce::String& name) const
{
    if (name.isEmpty())
        return {};
    // Example: "../x.png" resolves beside the root, not inside it, and gives a default file, as an
    // empty name does.
    const auto file = root.getChildFile (name);
    // A layout names files relative to its folder; a name that climbs out of it is refused.
    return file.isAChildOf (root) ? file : juce::File();
}

juce::Image FileAssetImageLoader::loadImageByFilename (const juce::String& name) const
{
    const auto file = childFor (name);
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    const auto key = file.getFullPathName().hashCode64();
    // A cached image is returned as it is; only a successful load is added, so a failing file is
    // read again on every call.
    if (auto cached = juce::ImageCache::getFromHashCode (key); cached.isValid())
        return cached;

    auto image = juce::ImageFileFormat::loadFrom (file);
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::OwnedArray<juce::Image> FileAssetImageLoader::loadImageSequenceFromFilenames (const std::vector<juce::String>& names) const
{
    juce::OwnedArray<juce::Image> result;
    for (const auto& name : names)
        if (auto image = loadImageByFilename (name); image.isValid())
            result.add (new juce::Image (image));
    return result;
}

juce::OwnedArray<juce::Image> FileAssetImageLoader::loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, count, suffix));
}

juce::OwnedArray<juce::Image> FileAssetImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, indices, suffix));
}

juce::OwnedArray<juce::Image> FileAssetImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const
{
    return loadImageSequenceFromFilenames (sequenceNames (prefix, parts, suffix));
}

juce::String FileAssetImageLoader::getStringFromAsset (const juce::String& name) const
{
    const auto file = childFor (name);
    // A missing or refused file gives an empty string.
    return file != juce::File() && file.existsAsFile() ? file.loadFileAsString() : juce::String();
}
} // namespace KeldaneDigital::UILoading
