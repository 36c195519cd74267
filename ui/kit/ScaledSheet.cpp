/*
 * Resamples film-strip frames to device pixels and draws them. areaResample box-filters in two
 * passes: a horizontal pass into a float buffer, then a vertical pass into the output. Both passes
 * use per-pixel weight lists from tapsFor. ScaledSheet::draw caches resampled frames and their
 * grey copies per device size, keeping two sizes so that alternating between them does not
 * resample again.
 */
#include "ui/kit/ScaledSheet.h"

#include <cmath>
#include <vector>

namespace keldane
{
namespace
{
// One source index and its share of an output pixel; the weights of each output pixel sum to 1.
struct Tap { int index; float weight; };

// For shrinking m=3 to n=2, pixel 0 spans source 0..1.5 and gets taps {0: 0.667, 1: 0.333}, while
// pixel 1 gets {1: 0.333, 2: 0.667}. When enlarging, each output pixel lies inside one source
// pixel and gets a single tap of weight 1.
std::vector<std::vector<Tap>> tapsFor (int m, int n)
{
    std::vector<std::vector<Tap>> taps ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double start = (double) m / n * i, end = (double) m / n * (i + 1);
        const int first = (int) std::floor (start);
        // Clamped to m-1 so floating-point rounding at the far edge never reads past the last
        // source pixel.
        const int last = juce::jmin ((int) std::ceil (end) - 1, m - 1);
        double sum = 0;
        std::vector<std::pair<int, double>> raw;
        for (int j = first; j <= last; ++j)
        {
            const double w = juce::jmin ((double) j + 1, end) - juce::jmax ((double) j, start);
            raw.push_back ({ j, w });
            sum += w;
        }
        for (auto [j, w] : raw)
            taps[(size_t) i].push_back ({ j, (float) (w / sum) });
    }
    return taps;
}
} // namespace

juce::Image areaResample (const juce::Image& source, int width, int height)
{
    // Converted to ARGB so that every pixel pointer below can be read as PixelARGB.
    const auto src = source.convertedToFormat (juce::Image::ARGB);
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    const int sw = src.getWidth(), sh = src.getHeight();
    // A cleared image, which is what comes back when the source has no width.
    juce::Image out (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (sw <= 0)
        return out;

    const auto xTaps = tapsFor (sw, width);
    const auto yTaps = tapsFor (sh, height);
    // Holds the horizontally resampled rows as sh by width by 4 floats, left unrounded so that
    // rounding happens only once, in the second pass.
    std::vector<float> rows ((size_t) (sh * width * 4));
    {
        // Scoped so that the source bitmap access ends before the output is written.
        const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < width; ++x)
            {
                float acc[4] {};
                for (auto t : xTaps[(size_t) x])
                {
                    const auto* px = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (t.index, y));
                    // Components are averaged as stored, which for JUCE ARGB images is
                    // premultiplied, in A, R, G, B order to match setARGB below.
                    acc[0] += t.weight * px->getAlpha();
                    acc[1] += t.weight * px->getRed();
                    acc[2] += t.weight * px->getGreen();
                    acc[3] += t.weight * px->getBlue();
                }
                std::copy (acc, acc + 4, rows.begin() + (ptrdiff_t) ((y * width + x) * 4));
            }
    }

    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float acc[4] {};
            for (auto t : yTaps[(size_t) y])
                for (int c = 0; c < 4; ++c)
                    acc[c] += t.weight * rows[(size_t) ((t.index * width + x) * 4 + c)];
            // Rounds the weighted sum and clamps it to 0..255.
            auto channel = [&] (int c) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (acc[c])); };
            auto* px = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y));
            px->setARGB (channel (0), channel (1), channel (2), channel (3));
        }
    return out;
}

void ScaledSheet::draw (juce::Graphics& g, int frame, juce::Rectangle<float> area, float opacity, float grey)
{
    if (! sheet.isValid() || area.isEmpty())
        return;
    // The physical scale turns the logical area into device pixels. A 40x40 area at scale 2 is
    // resampled to 80x80.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = (int) std::nearbyint (area.getWidth() * s), h = (int) std::nearbyint (area.getHeight() * s);
    // On a size change the two slots swap. If the old slot already has the new size, its frames
    // are reused; otherwise it starts empty.
    if (current.width != w || current.height != h)
    {
        std::swap (current, previous);
        if (current.width != w || current.height != h)
            current = Sized { w, h, {}, {} };
    }
    // A new nonzero grey amount clears the grey caches of both sizes; drawing with grey 0 leaves
    // the remembered amount alone.
    if (grey > 0 && grey != greyAmount)
    {
        current.greyFrames.clear();
        previous.greyFrames.clear();
        greyAmount = grey;
    }
    // Out-of-range frame numbers are clamped to the first or last frame.
    const int index = juce::jlimit (0, frameCount - 1, frame);
    auto& image = current.frames[index];
    if (! image.isValid())
    {
        // Integer division, so any leftover rows at the bottom of the sheet belong to no frame.
        const int frameHeight = sheet.getHeight() / frameCount;
        image = areaResample (sheet.getClippedImage ({ 0, frameHeight * index, sheet.getWidth(), frameHeight }), w, h);
    }
    juce::Image toDraw = image;
    if (grey > 0)
    {
        auto& greyImage = current.greyFrames[index];
        if (! greyImage.isValid())
        {
            greyImage = image.createCopy();
            const juce::Image::BitmapData data (greyImage, juce::Image::BitmapData::readWrite);
            // The luminance weights sum to 1 and keep is at most 1, so v never exceeds the largest
            // colour channel. Grey 0.25 gives luminance times 0.75, and grey 1 or more gives black
            // with the alpha kept.
            const float keep = 1.0f - juce::jmin (1.0f, grey);
            for (int y = 0; y < data.height; ++y)
                for (int x = 0; x < data.width; ++x)
                {
                    auto* px = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
                    const auto v = (juce::uint8) juce::jlimit (0, 255, (int) std::lround ((0.299f * px->getRed() + 0.587f * px->getGreen()
                                                                                          + 0.114f * px->getBlue()) * keep));
                    px->setARGB (px->getAlpha(), v, v, v);
                }
        }
        toDraw = greyImage;
    }
    // Saves state so that the opacity and resampling quality set here do not leak to later
    // drawing.
    juce::Graphics::ScopedSaveState save (g);
    g.setOpacity (opacity);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // The image already has the device size, so stretching it into the logical area maps it about
    // one to one onto physical pixels.
    g.drawImage (toDraw, area, juce::RectanglePlacement::stretchToFit);
}
} // namespace keldane
