// Linked into a test program, this starts JUCE's GUI side (message manager, desktop,
// fonts) once before the first test and shuts it down after the last, releasing the
// image cache first so that a leak check sees only what the tests leaked.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override
    {
        juce::ImageCache::releaseUnusedImages();
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
} // namespace
