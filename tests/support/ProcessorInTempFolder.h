#pragma once
// A ZorProcessor over a private data folder, never the user's: presets, config and
// logs land in a fresh temporary folder that goes when the test ends.
//
//   struct MyTest : ::testing::Test, zr_test_support::ProcessorInTempFolder {};
//   TEST_F (MyTest, Something) { processor->prepareToPlay (48000.0, 512); }

#include "plugin/PluginProcessor.h"

#include <memory>

namespace zr_test_support
{
struct ProcessorInTempFolder
{
    ProcessorInTempFolder() { processor = std::make_unique<ZorProcessor> (folder); }
    ~ProcessorInTempFolder()
    {
        processor.reset();
        folder.deleteRecursively();
    }

    juce::File folder = makeFolder();
    std::unique_ptr<ZorProcessor> processor;

private:
    static juce::File makeFolder()
    {
        auto f = juce::File::createTempFile ("zrproc");
        f.createDirectory();
        return f;
    }
};
} // namespace zr_test_support
