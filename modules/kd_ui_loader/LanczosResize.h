#pragma once
// Lanczos-3 image resize to an exact pixel size.
//
//   auto small = KeldaneDigital::ImageResampler::lanczos3Resize (art, 120, 120);
//
// Separable: a horizontal then a vertical pass over premultiplied ARGB in floating
// point. When shrinking, the kernel widens by the scale factor so every source
// pixel contributes (support 3 × scale); weights are normalised per output pixel.
// The result has the source's pixel format; an invalid source or a size below 1
// gives an invalid image.

#include <juce_graphics/juce_graphics.h>

namespace KeldaneDigital::ImageResampler
{
/** The Lanczos kernel of radius 3: sinc(x) sinc(x / 3) for |x| < 3, else 0. */
double lanczos3 (double x) noexcept;

juce::Image lanczos3Resize (const juce::Image& source, int width, int height);
} // namespace KeldaneDigital::ImageResampler
