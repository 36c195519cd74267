/*
 * Checks the Lanczos-3 resize against a direct, double-precision 2D reference, along with its
 * kernel values and edge cases. It then tests the deferred resampling built into knob and image
 * widgets. A widget queues a background job only when the display scale counts as one and its size
 * is within limits. Until the result is posted back it reports isResampledReady false, and any
 * resize makes the result stale again. ScaleOverride pins the display scale for one test and
 * clears it afterwards, because the override is static state shared by every widget.
 */
#include "TestSupport.h"

#include "kd_ui_loader/DeferredImageResampler.h"
#include "kd_ui_loader/ImageComponent.h"
#include "kd_ui_loader/KnobComponent.h"
#include "kd_ui_loader/LanczosResize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KeldaneDigital;
using ImageResampler::DeferredImageResampler;

namespace
{
// The seeded generator gives the same image for the same arguments. Without alpha, every pixel is
// opaque.
juce::Image randomImage (int w, int h, unsigned seed, bool withAlpha)
{
    std::mt19937 rng (seed);
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) rng(), (juce::uint8) rng(), (juce::uint8) rng(),
                                                  withAlpha ? (juce::uint8) rng() : (juce::uint8) 255));
    return image;
}

/** Lanczos-3 written out directly in two dimensions, in double precision, over
    premultiplied channels: the textbook definition the separable resize must match. */
juce::Image referenceResize (const juce::Image& src, int w, int h)
{
    const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
    // Weights of every source row or column for output i. The kernel is centred at (i + 0.5) ×
    // scale in source pixels, widened by the scale when shrinking, then normalised to sum to 1.
    // For 13 → 7, scale ≈ 1.857, output 0 centres at ≈ 0.93, and the kernel spans ±5.57 source
    // pixels.
    auto weightsFor = [] (int srcSize, int dstSize, int i)
    {
        const double scale = (double) srcSize / dstSize, fs = std::max (1.0, scale), centre = (i + 0.5) * scale;
        std::vector<double> w ((size_t) srcSize);
        double sum = 0;
        for (int j = 0; j < srcSize; ++j)
        {
            const double x = (j + 0.5 - centre) / fs;
            const double px = juce::MathConstants<double>::pi * x;
            // The 1e-12 test avoids 0/0 at the centre. Beyond |x| = 3 the weight is zero.
            w[(size_t) j] = std::abs (x) < 1e-12 ? 1.0 : (std::abs (x) < 3.0 ? 3.0 * std::sin (px) * std::sin (px / 3) / (px * px) : 0.0);
            sum += w[(size_t) j];
        }
        for (auto& v : w)
            v /= sum;
        return w;
    };

    juce::Image out (juce::Image::ARGB, w, h, true);
    for (int oy = 0; oy < h; ++oy)
    {
        const auto wy = weightsFor (src.getHeight(), h, oy);
        for (int ox = 0; ox < w; ++ox)
        {
            const auto wx = weightsFor (src.getWidth(), w, ox);
            double acc[4] = {};
            // Every source pixel contributes to every output pixel, weighted by the product of its
            // column and row weights. This is the separable filter's sum written without the
            // separation.
            for (int y = 0; y < src.getHeight(); ++y)
                for (int x = 0; x < src.getWidth(); ++x)
                {
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (x, y));
                    const double k = wx[(size_t) x] * wy[(size_t) y];
                    // juce::PixelARGB holds premultiplied channels, so colour is averaged already
                    // weighted by alpha.
                    acc[0] += k * p->getAlpha(); acc[1] += k * p->getRed(); acc[2] += k * p->getGreen(); acc[3] += k * p->getBlue();
                }
            auto byte = [] (double v, double hi) { return (juce::uint8) std::lround (juce::jlimit (0.0, hi, v)); };
            const auto a = byte (acc[0], 255);
            juce::PixelARGB px;
            // Colour channels are clamped to the alpha, since a premultiplied channel cannot
            // exceed it and negative lobes can push sums out of range.
            px.setARGB (a, byte (acc[1], a), byte (acc[2], a), byte (acc[3], a));
            juce::Image::BitmapData o (out, ox, oy, 1, 1, juce::Image::BitmapData::writeOnly);
            *reinterpret_cast<juce::PixelARGB*> (o.getPixelPointer (0, 0)) = px;
        }
    }
    return out;
}

// Largest absolute difference in any channel of any pixel, scanning over a's size. b must be at
// least as large.
int maxDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
            const auto* q = reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
            worst = std::max ({ worst, std::abs (p->getAlpha() - q->getAlpha()), std::abs (p->getRed() - q->getRed()),
                                std::abs (p->getGreen() - q->getGreen()), std::abs (p->getBlue() - q->getBlue()) });
        }
    return worst;
}

// Restores the normal display-scale lookup on destruction, even when a failed ASSERT ends the test
// early.
struct ScaleOverride
{
    explicit ScaleOverride (double s) { DeferredImageResampler::overrideDisplayScaleForTesting (s); }
    ~ScaleOverride() { DeferredImageResampler::overrideDisplayScaleForTesting (std::nullopt); }
};
} // namespace

TEST (Lanczos3, MatchesADirectTwoDimensionalReference)
{
    struct Case { int sw, sh, dw, dh; bool alpha; };
    // Cases: a shrink, an enlargement, one axis shrunk while the other is unchanged, an identity,
    // and a collapse to one row. A tolerance of 1 allows for rounding.
    const Case cases[] = { { 13, 9, 7, 5, false }, { 13, 9, 20, 14, true }, { 31, 17, 10, 17, true }, { 6, 6, 6, 6, false }, { 40, 3, 9, 1, true } };
    for (const auto& c : cases)
    {
        const auto src = randomImage (c.sw, c.sh, (unsigned) (c.sw * 31 + c.dw), c.alpha);
        const auto ours = ImageResampler::lanczos3Resize (src, c.dw, c.dh);
        ASSERT_EQ (ours.getWidth(), c.dw);
        ASSERT_EQ (ours.getHeight(), c.dh);
        EXPECT_LE (maxDifference (ours, referenceResize (src, c.dw, c.dh)), 1) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST (Lanczos3, KernelAndEdgeCases)
{
    // The kernel is 1 at 0, has zeros at 1 and 2, and is exactly 0 at 3, where its support ends.
    // At 0.5: 3·sin(π/2)·sin(π/6)/(π/2)² = 1.5/2.4674 ≈ 0.6079271.
    EXPECT_DOUBLE_EQ (ImageResampler::lanczos3 (0.0), 1.0);
    EXPECT_NEAR (ImageResampler::lanczos3 (1.0), 0.0, 1e-12);
    EXPECT_NEAR (ImageResampler::lanczos3 (2.0), 0.0, 1e-12);
    EXPECT_EQ (ImageResampler::lanczos3 (3.0), 0.0);
    EXPECT_NEAR (ImageResampler::lanczos3 (0.5), 0.6079271, 1e-6);

    // A null source or a zero target size yields an invalid image.
    EXPECT_FALSE (ImageResampler::lanczos3Resize ({}, 4, 4).isValid());
    EXPECT_FALSE (ImageResampler::lanczos3Resize (randomImage (4, 4, 1, false), 0, 4).isValid());

    // An RGB source keeps its format, and normalised weights over a constant image give back the
    // constant.
    juce::Image rgb (juce::Image::RGB, 30, 20, true);
    rgb.clear (rgb.getBounds(), juce::Colour (0xff336699));
    const auto out = ImageResampler::lanczos3Resize (rgb, 7, 3);
    EXPECT_EQ (out.getFormat(), juce::Image::RGB);
    EXPECT_EQ (out.getPixelAt (3, 1), juce::Colour (0xff336699)) << "a flat image stays flat";
}

TEST (DeferredImageResampler, ScaleCountsAsOne)
{
    using ImageResampler::scaleCountsAsOne;
    EXPECT_TRUE (scaleCountsAsOne (1.0));
    // 1 + ε still counts as one while 1 + 4ε does not, so the tolerance lies between them.
    // Infinities and NaN never count.
    EXPECT_TRUE (scaleCountsAsOne (1.0 + std::numeric_limits<double>::epsilon()));
    EXPECT_FALSE (scaleCountsAsOne (1.0 + 4 * std::numeric_limits<double>::epsilon()));
    EXPECT_FALSE (scaleCountsAsOne (2.0));
    EXPECT_FALSE (scaleCountsAsOne (std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (scaleCountsAsOne (-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (scaleCountsAsOne (std::numeric_limits<double>::quiet_NaN()));
}

TEST (DeferredImageResampler, AtScaleOneFramesAreResampledToTheExactSize)
{
    ScaleOverride one (1.0);
    juce::OwnedArray<juce::Image> frames;
    for (int i = 0; i < 64; ++i)
        frames.add (new juce::Image (randomImage (60, 60, (unsigned) i, true)));
    // The knob is used through its DeferredImageResampler base.
    ImageResampler::DeferredImageResampler* resampler = nullptr;
    KeldaneDigital::UILoading::KnobComponent knob ("k", frames, {}, {}, {});
    resampler = &knob;
    knob.setRange (0, 1, 0);
    knob.setSize (23, 23);
    // Sizing queues the work but produces no result synchronously.
    EXPECT_FALSE (resampler->isResampledReady());

    // Pumps the message loop until the posted result arrives or the limit passes.
    zr_test::pumpMessages (5000, [&] { return resampler->isResampledReady(); });
    ASSERT_TRUE (resampler->isResampledReady());
    ASSERT_EQ (resampler->getResampledImages().size(), 64);
    for (auto* image : resampler->getResampledImages())
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 23, 23));

    // Drawn 1:1 at the origin: the snapshot equals the resampled frame.
    knob.setValue (1.0, juce::dontSendNotification);
    const auto snap = knob.createComponentSnapshot (knob.getLocalBounds());
    // Value 1.0 selects the last of the 64 frames, index 63.
    EXPECT_EQ (snap.getPixelAt (5, 7), resampler->getResampledImages()[63]->getPixelAt (5, 7));

    knob.setSize (30, 30);
    EXPECT_FALSE (resampler->isResampledReady()) << "a resize makes the copy stale at once";
}

TEST (DeferredImageResampler, OtherScalesNeverQueueAJob)
{
    // 2, infinity and NaN all fail scaleCountsAsOne, so no widget size triggers a job.
    for (double scale : { 2.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        ScaleOverride two (scale);
        // The job counter is process-wide, so the test compares before and after rather than an
        // absolute value.
        const int before = DeferredImageResampler::getNumJobsQueued();
        KeldaneDigital::UILoading::ImageComponent image ("i", randomImage (40, 40, 3, false), {}, {}, {});
        image.setSize (20, 20);
        zr_test::pumpMessages (800);
        EXPECT_EQ (DeferredImageResampler::getNumJobsQueued(), before) << "scale " << scale;
        EXPECT_FALSE (image.isResampledReady());
    }
}

// A widget sized by an outside layout can be far larger than any screen; its resampled
// copy would be as large. Past the limits it keeps drawing its art stretched.
TEST (DeferredImageResampler, OversizedWidgetsQueueNoJob)
{
    ScaleOverride one (1.0);
    KeldaneDigital::UILoading::ImageComponent image ("i", randomImage (8, 8, 5, false), {}, {}, {});
    image.setSize (16, 16);
    // Without a display, the widget has no scale to resample for.
    if (image.getComponentDisplay() == nullptr)
        GTEST_SKIP() << "no display to resample for";

    // 16384 per side passes and 16385 fails. 8193 × 8193 fails although each side is under that
    // limit, so the total area is bounded as well. The INT_MAX pair checks that the largest int
    // sizes are refused too.
    for (const auto size : { juce::Point<int> (16385, 1), juce::Point<int> (1, 16385), juce::Point<int> (8193, 8193),
                             juce::Point<int> (std::numeric_limits<int>::max(), std::numeric_limits<int>::max()) })
    {
        const int before = DeferredImageResampler::getNumJobsQueued();
        image.setSize (size.x, size.y);
        // Called directly so the check runs now instead of after the widget's delay.
        image.handleResampling();
        EXPECT_EQ (DeferredImageResampler::getNumJobsQueued(), before) << size.x << " x " << size.y;
    }

    const int before = DeferredImageResampler::getNumJobsQueued();
    image.setSize (16384, 1);
    image.handleResampling();
    EXPECT_EQ (DeferredImageResampler::getNumJobsQueued(), before + 1) << "a long thin widget at the limit still gets one";
}

TEST (DeferredImageResampler, MaskedArtIsTransparentWhereTheMaskIs)
{
    ScaleOverride one (1.0);
    juce::Image art (juce::Image::ARGB, 40, 20, true);
    art.clear (art.getBounds(), juce::Colours::orange);
    juce::Image mask (juce::Image::ARGB, 40, 20, true);
    mask.clear ({ 20, 0, 20, 20 }, juce::Colours::white);       // left half fully transparent

    // The mask's alpha decides coverage. Output is transparent where the mask is clear and keeps
    // the art's colour elsewhere.
    KeldaneDigital::UILoading::ImageComponent image ("m", art, {}, mask, {});
    image.setSize (20, 10);
    zr_test::pumpMessages (5000, [&] { return image.isResampledReady(); });
    ASSERT_TRUE (image.isResampledReady());
    const auto& out = *image.getResampledImages()[0];
    // At 20 × 10, column 2 lies in the masked left half and column 17 in the right half.
    EXPECT_EQ (out.getPixelAt (2, 5).getARGB(), 0u);
    EXPECT_EQ (out.getPixelAt (17, 5), juce::Colours::orange);
}

TEST (DeferredImageResampler, WidgetDestroyedWhileItsJobRunsIsNeverTouched)
{
    ScaleOverride one (1.0);
    for (int round = 0; round < 3; ++round)
    {
        juce::OwnedArray<juce::Image> frames;
        for (int i = 0; i < 24; ++i)
            frames.add (new juce::Image (randomImage (300, 300, (unsigned) i, true)));
        auto knob = std::make_unique<KeldaneDigital::UILoading::KnobComponent> ("k", frames, KeldaneDigital::UILoading::ComponentMetadata(), juce::Image(), juce::Image());
        knob->setSize (97, 97);
        knob->handleResampling();          // queue at once instead of waiting 500 ms
        juce::Thread::sleep (5 + 10 * round);
        knob.reset();                      // the job may be mid-frame here
        zr_test::pumpMessages (300);       // any result it posts finds no widget
    }
    // Passing means nothing crashed when a result met a destroyed widget.
    SUCCEED();
}

TEST (DeferredImageResampler, MissingSourceShowsTheFailureBoxOnceResampled)
{
    ScaleOverride one (1.0);
    KeldaneDigital::UILoading::ImageComponent image ("x", juce::Image(), {}, {}, {});
    image.setSize (30, 20);
    EXPECT_EQ (image.createComponentSnapshot (image.getLocalBounds()).getPixelAt (1, 1).getAlpha(), 0) << "nothing before the job";
    zr_test::pumpMessages (5000, [&] { return image.isResampledReady(); });
    ASSERT_TRUE (image.isResampledReady());
    EXPECT_NEAR (image.createComponentSnapshot (image.getLocalBounds()).getPixelAt (1, 1).getAlpha(), 77, 2);
}
