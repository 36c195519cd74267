#pragma once
// Gives an image widget, on a display of scale 1.0, a copy of its art resampled
// (Lanczos-3) to the widget's exact pixel size, made in the background 500 ms
// after the widget's last resize. Until the copy is ready, and on every other
// display scale, the widget draws its design-resolution art stretched into its
// placement rectangle.
//
//   class MyWidget : public juce::Component, public DeferredImageResampler
//   {
//       MyWidget (juce::Image art) : DeferredImageResampler (*this, {}) { sourceImages.add (new juce::Image (art)); }
//       void paint (juce::Graphics& g) override { drawImage (g, 0); }
//   };
//
// Hand-over: a job takes the widget size and (shared, immutable) copies of the
// source images when it is queued, resizes into its own list, and passes that
// list to the message thread, where it replaces resampledImages only if no
// resize or newer job came in between. Paint code never sees a list that a job
// is still writing, and a job never touches its resampler: a widget destroyed
// while its job runs is left alone.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace KeldaneDigital::ImageResampler
{
/** True when a display scale counts as 1.0: within a relative double epsilon (or
    the smallest normal double); an infinite or NaN scale never does. */
bool scaleCountsAsOne (double scale) noexcept;

class DeferredImageResampler : public juce::ComponentListener, public juce::Timer
{
public:
    DeferredImageResampler (juce::Component& owner, juce::Image alphaMask);
    ~DeferredImageResampler() override;

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    /** Largest widget that gets a resampled copy: at most this many pixels a side and
        in all (an 8K screen is 33 million). The copy and the resizer's working buffers
        grow with the widget's area; a larger widget keeps drawing its art stretched. */
    static constexpr int maxResampledSide = 16384;
    static constexpr int64_t maxResampledPixels = int64_t { 1 } << 26;

    /** Queues a job when the widget has a size no larger than the limits above and sits
        on a display of scale 1.0. */
    void handleResampling();

    const juce::Displays::Display* getComponentDisplay() const;

    /** Draws source frame index (the resampled copy 1:1 when ready at scale 1.0). */
    void drawImage (juce::Graphics& g, int index);

    juce::Rectangle<float> getFloatRect() const;

    bool isResampledReady() const noexcept { return resampledReady.load(); }
    const juce::OwnedArray<juce::Image>& getResampledImages() const noexcept { return resampledImages; }

    /** Tests only: pretend every display has this scale (nothing: use the real one). */
    static void overrideDisplayScaleForTesting (std::optional<double> scale);

    /** Tests only: number of jobs queued by all resamplers since start. */
    static int getNumJobsQueued() noexcept;

    class ImageResamplingThreadPool;

protected:
    juce::OwnedArray<juce::Image> sourceImages;

private:
    class ResamplingJob;
    struct JobResult;

    std::optional<double> displayScale() const;
    void acceptResult (uint64_t jobGeneration, std::shared_ptr<JobResult> result);

    juce::OwnedArray<juce::Image> resampledImages;     // message thread only
    juce::Image mask;
    std::atomic<bool> resampledReady { false };
    juce::Component& component;
    std::shared_ptr<std::atomic<bool>> alive;
    uint64_t generation = 0;
    juce::SharedResourcePointer<ImageResamplingThreadPool> pool;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DeferredImageResampler)
};

/** The one process-wide resampling thread. */
class DeferredImageResampler::ImageResamplingThreadPool : public juce::ThreadPool
{
public:
    ImageResamplingThreadPool() : juce::ThreadPool (1) {}
};
} // namespace KeldaneDigital::ImageResampler
