/*
 * Runs batches of tasks on a fixed set of worker threads that share one mutex-guarded queue, and
 * turns a list of entry names into the images that loaded. runAndWait wraps each task with a
 * countdown held on the caller's stack and blocks until that count reaches zero. decodeSequence
 * gives each name its own slot and fills the slots serially or through a pool.
 */
#include "ImageDecodePool.h"

#include "ImageLoader.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace KeldaneDigital::UILoading
{
ImageDecodePool::ImageDecodePool (int numThreads)
{
    // A count of 0 or less still starts one worker, so queued work always has a thread to run it.
    for (int i = 0; i < std::max (1, numThreads); ++i)
        workers.emplace_back ([this] { workerLoop(); });
}

ImageDecodePool::~ImageDecodePool()
{
    {
        std::lock_guard<std::mutex> g (lock);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : workers)
        t.join();
}

bool ImageDecodePool::isPoolThread() const
{
    const auto me = std::this_thread::get_id();
    return std::any_of (workers.begin(), workers.end(), [me] (const std::thread& t) { return t.get_id() == me; });
}

void ImageDecodePool::workerLoop()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> g (lock);
            // Wakes on shutdown or new work. While stopping, the worker keeps taking tasks until
            // the queue is empty, so tasks queued before destruction still run.
            wake.wait (g, [this] { return stopping || ! queue.empty(); });
            if (queue.empty())
                return;
            task = std::move (queue.front());
            queue.pop_front();
        }
        task();
    }
}

void ImageDecodePool::runAndWait (std::vector<std::function<void()>>& tasks)
{
    // A worker that waited on its own queue would block the thread that has to run the task, so
    // batches from pool threads run inline.
    if (isPoolThread())
    {
        for (auto& t : tasks)
            t();
        return;
    }

    std::mutex doneLock;
    std::condition_variable doneWake;
    // remaining, doneLock and doneWake live on this stack frame; the wait below keeps them alive
    // until the last wrapped task has counted down.
    size_t remaining = tasks.size();

    {
        std::lock_guard<std::mutex> g (lock);
        for (auto& t : tasks)
            queue.push_back ([&t, &doneLock, &doneWake, &remaining]
            {
                t();
                std::lock_guard<std::mutex> d (doneLock);
                if (--remaining == 0)
                    doneWake.notify_all();
            });
    }
    wake.notify_all();

    std::unique_lock<std::mutex> d (doneLock);
    // An empty batch returns at once, because remaining starts at zero.
    doneWake.wait (d, [&remaining] { return remaining == 0; });
}

juce::OwnedArray<juce::Image> decodeSequence (const std::vector<juce::String>& names, ImageDecodePool& pool,
                                              const std::function<juce::Image (const juce::String&)>& loadOne,
                                              const std::function<void (const juce::String&)>& onParallelMiss)
{
    std::vector<juce::Image> slots (names.size());

    // Example: 10 names load serially on the calling thread and 11 go to the pool; onParallelMiss
    // is called only on the parallel path.
    if (names.size() <= kParallelDecodeThreshold)
    {
        for (size_t i = 0; i < names.size(); ++i)
            slots[i] = loadOne (names[i]);
    }
    else
    {
        std::vector<std::function<void()>> tasks;
        tasks.reserve (names.size());
        for (size_t i = 0; i < names.size(); ++i)
            tasks.emplace_back ([&, i]
            {
                slots[i] = loadOne (names[i]);
                if (! slots[i].isValid() && onParallelMiss)
                    onParallelMiss (names[i]);
            });
        pool.runAndWait (tasks);
    }

    juce::OwnedArray<juce::Image> result;
    for (auto& image : slots)
        if (image.isValid())
            result.add (new juce::Image (image));
    return result;
}

ImageDecodePool& packedImageThreadPool()
{
    static ImageDecodePool pool (juce::SystemStats::getNumCpus());
    return pool;
}

ImageDecodePool& sharedThreadPool()
{
    static ImageDecodePool pool (juce::SystemStats::getNumCpus());
    return pool;
}
} // namespace KeldaneDigital::UILoading
