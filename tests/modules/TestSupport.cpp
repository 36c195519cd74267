/*
 * Builds PNG bytes of one solid colour and finds the folder of the running test executable, where
 * test data is placed.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace zr_test
{
juce::MemoryBlock pngOf (int w, int h, juce::Colour colour)
{
    // The image starts cleared, gets filled with the colour, and is then encoded.
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::File testProgramFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}
} // namespace zr_test
