/*
 * Resamples an image widget's frames to its exact pixel size on one shared background thread and
 * hands them back to the message thread. Construction, and each resize after a 500 ms pause, call
 * handleResampling, which snapshots the widget into a ResamplingJob under a new generation number.
 * The job posts its frames back through callAsync, and acceptResult keeps them only if that
 * generation is still current.
 */
#include "DeferredImageResampler.h"

#include "LanczosResize.h"
#include "PlaceholderComponent.h"
#include "ScaledImageSet.h"

#include <cmath>
#include <limits>

namespace KeldaneDigital::ImageResampler
{
namespace
{
// One process-wide value for all resamplers; when set, displayScale uses it in place of every
// display's real scale.
std::optional<double>& scaleOverride()
{
    static std::optional<double> value;
    return value;
}

std::atomic<int> jobsQueued { 0 };
} // namespace

bool scaleCountsAsOne (double scale) noexcept
{
    if (! std::isfinite (scale))
        return false;
    const double diff = std::abs (scale - 1.0);
    // Example: 1.0 + 1e-12 is out, because the difference is far above about 2.2e-16, and so are
    // scales 1.25 and 2.0.
    return diff <= std::numeric_limits<double>::min()
        || diff <= std::numeric_limits<double>::epsilon() * std::max (std::abs (scale), 1.0);
}

void DeferredImageResampler::overrideDisplayScaleForTesting (std::optional<double> scale) { scaleOverride() = scale; }
int DeferredImageResampler::getNumJobsQueued() noexcept { return jobsQueued.load(); }

struct DeferredImageResampler::JobResult
{
    juce::OwnedArray<juce::Image> images;
};

class DeferredImageResampler::ResamplingJob : public juce::ThreadPoolJob
{
public:
    // Built on the message thread when queued, so size, mask and frames are taken as they are
    // then; a null source frame becomes an invalid image, keeping one entry per source index.
    ResamplingJob (DeferredImageResampler& owner, uint64_t gen)
        : juce::ThreadPoolJob ("Image Resampling job"),
          resampler (&owner), alive (owner.alive), generation (gen),
          width (owner.component.getWidth()), height (owner.component.getHeight()), mask (owner.mask)
    {
        for (auto* image : owner.sourceImages)
            sources.push_back (image != nullptr ? *image : juce::Image());
    }

    JobStatus runJob() override
    {
        auto result = std::make_shared<JobResult>();
        // Scaled once per job to the widget size, the size every resized frame will have, so mask
        // and frame pixels line up one to one.
        const auto scaledMask = mask.isValid() && width > 0 && height > 0
                                  ? mask.rescaled (width, height, juce::Graphics::lowResamplingQuality)
                                  : juce::Image();

        for (const auto& source : sources)
        {
            // A destroyed owner or a removal from the pool ends the job between frames without
            // posting anything.
            if (shouldExit() || ! alive->load())
                return jobHasFinished;
            result->images.add (new juce::Image (resize (source, scaledMask)));
        }

        // The weak reference is resolved only on the message thread, where it is null once the
        // resampler has been destroyed.
        juce::MessageManager::callAsync ([weak = resampler, gen = generation, result]
        {
            if (auto* r = weak.get())
                r->acceptResult (gen, result);
        });
        return jobHasFinished;
    }

private:
    juce::Image resize (const juce::Image& source, const juce::Image& scaledMask) const
    {
        // The invalid image returned here is still added to the list, so drawImage shows the
        // failure box for this index instead of a neighbouring frame.
        if (width <= 0 || height <= 0 || ! source.isValid())
            return {};

        auto resized = lanczos3Resize (source, width, height);
        if (! scaledMask.isValid())
            return resized;

        // Copy only the pixels the mask covers; the rest stays transparent black.
        juce::Image masked (juce::Image::ARGB, resized.getWidth(), resized.getHeight(), true);
        const juce::Image::BitmapData in (resized, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData m (scaledMask, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (masked, juce::Image::BitmapData::writeOnly);
        // Any mask alpha of 1 or more copies the pixel, so soft mask edges keep the full frame
        // pixel.
        for (int y = 0; y < resized.getHeight(); ++y)
            for (int x = 0; x < resized.getWidth(); ++x)
                if (m.getPixelColour (x, y).getAlpha() >= 1)
                    out.setPixelColour (x, y, in.getPixelColour (x, y));
        return masked;
    }

    juce::WeakReference<DeferredImageResampler> resampler;   // only dereferenced on the message thread
    std::shared_ptr<std::atomic<bool>> alive;
    uint64_t generation;
    int width, height;
    juce::Image mask;
    std::vector<juce::Image> sources;
};

DeferredImageResampler::DeferredImageResampler (juce::Component& owner, juce::Image alphaMask)
    : mask (std::move (alphaMask)), component (owner), alive (std::make_shared<std::atomic<bool>> (true))
{
    component.addComponentListener (this);
    // Deferred so the first job runs after the derived widget has filled sourceImages; the weak
    // reference skips it if the widget is gone by then.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<DeferredImageResampler> (this)]
    {
        if (auto* r = weak.get())
            r->handleResampling();
    });
}

DeferredImageResampler::~DeferredImageResampler()
{
    // Order matters: alive false stops a running job at its next frame, removeAllJobs waits up to
    // 500 ms, and clearing the weak reference turns any posted callback into a no-op.
    stopTimer();
    alive->store (false);
    pool->removeAllJobs (true, 500);
    component.removeComponentListener (this);
    masterReference.clear();
}

void DeferredImageResampler::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    // Draws the stretched source at once, and the bumped generation makes results still in flight
    // stale; restarting the timer on each resize means only the last one of a drag queues a job.
    resampledReady.exchange (false);
    ++generation;
    pool->removeAllJobs (true, 500);
    startTimer (500);
}

void DeferredImageResampler::timerCallback()
{
    stopTimer();
    handleResampling();
}

std::optional<double> DeferredImageResampler::displayScale() const
{
    const auto* display = getComponentDisplay();
    if (display == nullptr)
        return std::nullopt;
    return scaleOverride().has_value() ? *scaleOverride() : display->scale;
}

void DeferredImageResampler::handleResampling()
{
    const int w = component.getWidth(), h = component.getHeight();
    // Example: 8192 x 8192 is exactly 1 << 26 pixels and passes, while 8193 x 8192 does not; the
    // product is taken in 64 bits.
    if (w < 1 || h < 1 || w > maxResampledSide || h > maxResampledSide || (int64_t) w * h > maxResampledPixels)
        return;

    const auto scale = displayScale();
    if (! scale || ! scaleCountsAsOne (*scale))
        return;

    ++generation;
    ++jobsQueued;
    pool->addJob (new ResamplingJob (*this, generation), true);
}

void DeferredImageResampler::acceptResult (uint64_t jobGeneration, std::shared_ptr<JobResult> result)
{
    if (jobGeneration != generation || result == nullptr)
        return;   // a resize or a newer job came in since: this size is stale

    resampledImages.clear();
    // Swapping takes the job's frames over without copying them.
    resampledImages.swapWith (result->images);
    resampledReady.store (true);
    component.repaint();
}

const juce::Displays::Display* DeferredImageResampler::getComponentDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // No display at all (a host without one): JUCE's monitor-area lookup would dereference nothing.
    if (displays.displays.isEmpty())
        return nullptr;

    // Tried in turn: the widget's on-screen centre, its screen rectangle, its parent monitor area,
    // then the top-level window's centre.
    if (component.isShowing() && component.getScreenBounds().getWidth() > 0)
    {
        const auto bounds = component.getScreenBounds();
        if (auto* d = displays.getDisplayForPoint (bounds.getCentre()))
            return d;
        if (auto* d = displays.getDisplayForRect (bounds))
            return d;
    }

    const auto monitor = component.getParentMonitorArea();
    if (monitor.getWidth() > 0 && monitor.getHeight() > 0)
        if (auto* d = displays.getDisplayForRect (monitor))
            return d;

    if (auto* top = component.getTopLevelComponent(); top != nullptr && top->isOnDesktop() && top->getWidth() > 0)
        if (auto* d = displays.getDisplayForPoint (top->getScreenBounds().getCentre()))
            return d;

    juce::Logger::writeToLog ("DeferredImageResampler: Failed to detect display!");
    return nullptr;
}

juce::Rectangle<float> DeferredImageResampler::getFloatRect() const
{
    return UILoading::ScaledImageSet::getFloatRect (component);
}

void DeferredImageResampler::drawImage (juce::Graphics& g, int index)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto scale = displayScale();
    const bool atScale1 = scale.has_value() && scaleCountsAsOne (*scale);

    if (resampledReady.load() && atScale1)
    {
        // OwnedArray yields null for an index out of range, which also falls through to the
        // failure box.
        if (auto* image = resampledImages[index]; image != nullptr && image->isValid())
        {
            g.drawImageAt (*image, 0, 0, false);
        }
        else
            UILoading::drawFallbackBox (g, component.getLocalBounds(), "Resampling Failed");
        return;
    }

    // Before the copy is ready, or at any other scale, the frame is stretched into the placement
    // rectangle; a missing frame draws nothing.
    if (auto* source = sourceImages[index]; source != nullptr && source->isValid())
        g.drawImage (*source, getFloatRect(), juce::RectanglePlacement::stretchToFit, false);
}
} // namespace KeldaneDigital::ImageResampler
