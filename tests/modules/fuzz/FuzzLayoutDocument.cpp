// Fuzz target: the UI loader reads a layout document and builds its components. Every
// image name finds the same tiny image, so frame counts turn into as many names, images
// and buttons as real art would give them.
#include "kd_ui_loader/UILoader.h"
#include "tests/support/MessageLoop.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct AnyNameArt : public KeldaneDigital::UILoading::ImageLoader
{
    juce::Image pixel { juce::Image::ARGB, 1, 1, true };

    juce::OwnedArray<juce::Image> copies (const std::vector<juce::String>& names) const
    {
        juce::OwnedArray<juce::Image> frames;
        for (size_t i = 0; i < names.size(); ++i)
            frames.add (new juce::Image (pixel));
        return frames;
    }
    juce::Image loadImageByFilename (const juce::String&) const override { return pixel; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, int n, const juce::String& s) const override
    {
        return copies (KeldaneDigital::UILoading::sequenceNames (p, n, s));
    }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, const juce::Array<int>& n, const juce::String& s) const override
    {
        return copies (KeldaneDigital::UILoading::sequenceNames (p, n, s));
    }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, const juce::Array<juce::String>& n, const juce::String& s) const override
    {
        return copies (KeldaneDigital::UILoading::sequenceNames (p, n, s));
    }
    juce::String getStringFromAsset (const juce::String&) const override { return {}; }
};

/** Swallows the loader's log lines: they are expected here and would only slow the run. */
struct QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the life of the process: torn down among the static destructors it crashes.
    [[maybe_unused]] static const auto* gui = new juce::ScopedJuceInitialiser_GUI();
    [[maybe_unused]] static const auto* quiet = []
    {
        auto* logger = new QuietLogger();
        juce::Logger::setCurrentLogger (logger);
        return logger;
    }();
    static const AnyNameArt art;

    {
        juce::Component panel;
        panel.setSize (400, 300);
        KeldaneDigital::UILoading::UILoader loader (panel, art);
        loader.parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
        panel.setSize (800, 500);
        loader.applyLayout();
        panel.setSize (1, 1);
        loader.applyLayout();
    }

    // The image widgets post a message when they are made; with them gone it does
    // nothing, but undelivered it would pile up from one input to the next.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    return 0;
}
