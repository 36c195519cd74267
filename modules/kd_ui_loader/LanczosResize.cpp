/*
 * Resizes an image with a separable Lanczos-3 filter. makeTaps precomputes, for each output column
 * or row, the first source index and the normalised weights. lanczos3Resize turns the source into
 * ARGB floats and filters each row into a buffer of width × source height. It then filters the
 * columns of that buffer into the result.
 */
#include "LanczosResize.h"

#include <cmath>
#include <vector>

namespace KeldaneDigital::ImageResampler
{
double lanczos3 (double x) noexcept
{
    x = std::abs (x);
    // Avoids 0/0 at the centre, where the kernel's limit is 1.
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = juce::MathConstants<double>::pi * x;
    return 3.0 * std::sin (px) * std::sin (px / 3.0) / (px * px);
}

namespace
{
/** The taps of one output coordinate: the first source index and normalised weights. */
struct Taps
{
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> makeTaps (int sourceSize, int destSize)
{
    const double scale = (double) sourceSize / (double) destSize;
    // Upscaling keeps radius 3 and downscaling stretches it. Example: 400 to 100 gives scale 4 and
    // support 12, so each output pixel reads about 24 source pixels.
    const double filterScale = std::max (1.0, scale);
    const double support = 3.0 * filterScale;

    std::vector<Taps> taps ((size_t) destSize);
    for (int i = 0; i < destSize; ++i)
    {
        // Matches pixel centres: output 0 of a 400→100 resize centres at source coordinate 2.0,
        // between the centres of source pixels 1 and 2.
        const double centre = (i + 0.5) * scale;
        // At the image edges the window is cut short, and the normalisation below makes the
        // remaining weights sum to 1 again.
        const int lo = std::max (0, (int) std::floor (centre - support));
        const int hi = std::min (sourceSize, (int) std::ceil (centre + support));

        auto& t = taps[(size_t) i];
        t.first = lo;
        double sum = 0.0;
        std::vector<double> w;
        for (int j = lo; j < hi; ++j)
        {
            const double v = lanczos3 ((j + 0.5 - centre) / filterScale);
            w.push_back (v);
            sum += v;
        }
        for (double v : w)
            t.weights.push_back ((float) (sum != 0.0 ? v / sum : 0.0));
    }
    return taps;
}
} // namespace

juce::Image lanczos3Resize (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width < 1 || height < 1)
        return {};

    // Converting first lets both passes read four channels per pixel, whatever the source format.
    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const int sw = argb.getWidth(), sh = argb.getHeight();
    const auto xTaps = makeTaps (sw, width);
    const auto yTaps = makeTaps (sh, height);

    // Source as premultiplied floats, 4 channels (B, G, R, A in JUCE's byte order).
    std::vector<float> src ((size_t) sw * (size_t) sh * 4);
    {
        const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
            float* out = src.data() + (size_t) y * (size_t) sw * 4;
            for (int x = 0; x < sw; ++x)
            {
                // JUCE's ARGB pixels are already premultiplied, so the channels are copied as they
                // are; filtering premultiplied values keeps the colour of transparent pixels from
                // bleeding into edges.
                out[4 * x + 0] = row[x].getBlue();
                out[4 * x + 1] = row[x].getGreen();
                out[4 * x + 2] = row[x].getRed();
                out[4 * x + 3] = row[x].getAlpha();
            }
        }
    }

    // Horizontal pass: sh rows of width pixels.
    std::vector<float> mid ((size_t) width * (size_t) sh * 4);
    // Only sh rows are filtered here; the vertical pass then reads column x of mid with a stride
    // of width.
    for (int y = 0; y < sh; ++y)
    {
        const float* in = src.data() + (size_t) y * (size_t) sw * 4;
        float* out = mid.data() + (size_t) y * (size_t) width * 4;
        for (int x = 0; x < width; ++x)
        {
            const auto& t = xTaps[(size_t) x];
            float acc[4] = { 0, 0, 0, 0 };
            for (size_t k = 0; k < t.weights.size(); ++k)
            {
                const float* p = in + (size_t) (t.first + (int) k) * 4;
                const float w = t.weights[k];
                for (int c = 0; c < 4; ++c)
                    acc[c] += w * p[c];
            }
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = acc[c];
        }
    }

    // Vertical pass, straight into the result.
    juce::Image result (juce::Image::ARGB, width, height, false);
    {
        const juce::Image::BitmapData data (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto& t = yTaps[(size_t) y];
            auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            for (int x = 0; x < width; ++x)
            {
                float acc[4] = { 0, 0, 0, 0 };
                for (size_t k = 0; k < t.weights.size(); ++k)
                {
                    const float* p = mid.data() + ((size_t) (t.first + (int) k) * (size_t) width + (size_t) x) * 4;
                    const float w = t.weights[k];
                    for (int c = 0; c < 4; ++c)
                        acc[c] += w * p[c];
                }
                // Each channel is clamped and then rounded, so negative lobe results become 0.
                auto toByte = [] (float v, float limit) { return (juce::uint8) std::lround (juce::jlimit (0.0f, limit, v)); };
                const auto a = toByte (acc[3], 255.0f);
                // Premultiplied colour never exceeds its alpha (Lanczos lobes can overshoot).
                row[x].setARGB (a, toByte (acc[2], a), toByte (acc[1], a), toByte (acc[0], a));
            }
        }
    }

    // A source in another format gets that format back; for example, an RGB source yields an RGB
    // result.
    return source.getFormat() == juce::Image::ARGB ? result : result.convertedToFormat (source.getFormat());
}
} // namespace KeldaneDigital::ImageResampler
