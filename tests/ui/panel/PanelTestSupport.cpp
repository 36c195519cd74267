/*
 * Test helpers for the panel's GUI tests: mouseAt builds synthetic mouse events, MemoryImageLoader
 * serves images and texts from two maps, solid makes flat-colour images, and writePng saves an
 * image beside the test executable. All three sequence loaders build each name as prefix + piece +
 * suffix and go through loadImageByFilename, so filling the images map is all a test needs to do
 * to stage art.
 */
#include "PanelTestSupport.h"

#include <gtest/gtest.h>

namespace zr_ui_test
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // The modifiers pass through unchanged, so callers add the left-button flag for presses
    // themselves; c is both the event and the originating component, the down position equals pos,
    // and the click count is 1.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

juce::Image MemoryImageLoader::loadImageByFilename (const juce::String& name) const
{
    auto it = images.find (name);
    // An unknown name yields an invalid image rather than an error, which the sequence loaders
    // rely on to drop gaps.
    return it != images.end() ? it->second : juce::Image();
}

juce::OwnedArray<juce::Image> MemoryImageLoader::loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const
{
    juce::OwnedArray<juce::Image> out;
    // Names are prefix, decimal index, suffix, e.g. "btn_", 2, ".png" gives "btn_2.png"; missing
    // indices are skipped, so the array can hold fewer than count images, and a count of zero or
    // less gives an empty array.
    for (int i = 0; i < count; ++i)
        if (auto image = loadImageByFilename (prefix + juce::String (i) + suffix); image.isValid())
            out.add (new juce::Image (image));
    return out;
}

juce::OwnedArray<juce::Image> MemoryImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const
{
    juce::OwnedArray<juce::Image> out;
    // Same naming and skipping as the counted form, but only for the listed indices, in list
    // order.
    for (int i : indices)
        if (auto image = loadImageByFilename (prefix + juce::String (i) + suffix); image.isValid())
            out.add (new juce::Image (image));
    return out;
}

juce::OwnedArray<juce::Image> MemoryImageLoader::loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const
{
    juce::OwnedArray<juce::Image> out;
    for (const auto& p : parts)
        if (auto image = loadImageByFilename (prefix + p + suffix); image.isValid())
            out.add (new juce::Image (image));
    return out;
}

juce::String MemoryImageLoader::getStringFromAsset (const juce::String& name) const
{
    auto it = texts.find (name);
    // An unknown asset name gives an empty String.
    return it != texts.end() ? it->second : juce::String();
}

juce::Image solid (int w, int h, juce::Colour c)
{
    // The true argument clears the new ARGB image to transparent before it is filled with c.
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

juce::File programFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = programFolder().getChildFile (name);
    // Deleted first because a juce::FileOutputStream on an existing file writes after its old
    // content.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    // The file is returned whether or not the write succeeded.
    return file;
}
} // namespace zr_ui_test
