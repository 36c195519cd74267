// End to end with a window: the host opens and closes the plug-in's editor while its
// audio thread keeps processing, as a DAW does when the user clicks the plug-in open.

#include "CountingHooks.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace zr_e2e;

namespace
{
juce::AudioBuffer<float> tone (int n, int block)
{
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, 0.3f * (float) std::sin (0.06 * (block * n + i)));
    return b;
}
} // namespace

TEST (EditorE2E, OpensAndClosesTwentyTimesWhileAudioRunsWithoutAllocatingOnTheAudioThread)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 512);
    for (int i = 0; i < 20; ++i)
    {
        auto warm = tone (512, i);
        process (*plugin, warm);
        pumpMessages (5);
    }
    setPluginAddress (*static_cast<void**> (plugin->getPlatformSpecificData()));

    // Blocks are made up front: the audio thread itself only processes.
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int b = 0; b < 64; ++b)
        blocks.push_back (tone (512, b));

    std::atomic<bool> running { true };
    std::atomic<std::int64_t> allocations { 0 }, processed { 0 };
    std::thread audio ([&]
    {
        for (size_t b = 0; running.load(); ++b)
        {
            auto& block = blocks[b % blocks.size()];
            if (hooksActive())
            {
                CountingScope scope;
                process (*plugin, block);
                allocations += scope.allocations();
            }
            else
            {
                process (*plugin, block);
            }
            ++processed;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "opening " << i;
        // The product's canvas at its opening size, never the framework's generic parameter list.
        EXPECT_EQ (editor->getWidth(), 972) << "opening " << i;
        EXPECT_EQ (editor->getHeight(), 380) << "opening " << i;
        pumpMessages (60);   // the editor's timers (meter, readouts) run meanwhile
        editor.reset();
        pumpMessages (10);
    }

    running = false;
    audio.join();
    EXPECT_GT (processed.load(), 100);
    if (hooksActive())
        EXPECT_EQ (allocations.load(), 0) << "heap allocations on the audio thread while the editor came and went";
    plugin->releaseResources();
}
