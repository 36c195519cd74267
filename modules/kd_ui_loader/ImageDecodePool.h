#pragma once
// A small fixed-size thread pool for decoding film strips. The two process-wide
// pools are created on first use (never during static initialisation) and stop
// when the program or plug-in is unloaded.
//
//   std::vector<std::function<void()>> tasks = …;
//   packedImageThreadPool().runAndWait (tasks);   // returns when every task of this batch ran
//
// A batch waits only for its own tasks, not for other callers' work, and a batch
// submitted from one of the pool's own threads runs inline (no self-deadlock).

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace KeldaneDigital::UILoading
{
class ImageDecodePool
{
public:
    explicit ImageDecodePool (int numThreads);
    ~ImageDecodePool();

    ImageDecodePool (const ImageDecodePool&) = delete;
    ImageDecodePool& operator= (const ImageDecodePool&) = delete;

    void runAndWait (std::vector<std::function<void()>>& tasks);

    int getNumThreads() const noexcept { return (int) workers.size(); }

private:
    void workerLoop();
    bool isPoolThread() const;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

/** Loads names in order with loadOne and keeps the valid images. More than ten names
    are decoded on pool (each task writes only its own slot); onParallelMiss, when
    set, hears about every name of a parallel load that gave no image. */
juce::OwnedArray<juce::Image> decodeSequence (const std::vector<juce::String>& names, ImageDecodePool& pool,
                                              const std::function<juce::Image (const juce::String&)>& loadOne,
                                              const std::function<void (const juce::String&)>& onParallelMiss = {});

/** The pool of the packed-asset loader. */
ImageDecodePool& packedImageThreadPool();

/** The pool of the binary-resource loader. */
ImageDecodePool& sharedThreadPool();
} // namespace KeldaneDigital::UILoading
