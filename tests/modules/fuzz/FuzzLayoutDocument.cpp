// Fuzz target: the UI loader reads a layout document and builds its components. No image is
// found, so every widget is built from its metadata alone.
#include "kd_ui_loader/UILoader.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct NoAssets : public KeldaneDigital::UILoading::ImageLoader
{
    juce::Image loadImageByFilename (const juce::String&) const override { return {}; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, int, const juce::String&) const override { return {}; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, const juce::Array<int>&, const juce::String&) const override { return {}; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, const juce::Array<juce::String>&, const juce::String&) const override { return {}; }
    juce::String getStringFromAsset (const juce::String&) const override { return {}; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the life of the process: torn down among the static destructors it crashes.
    [[maybe_unused]] static const auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static const NoAssets assets;

    juce::Component panel;
    panel.setSize (400, 300);
    KeldaneDigital::UILoading::UILoader loader (panel, assets);
    loader.parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    panel.setSize (800, 500);
    loader.applyLayout();
    return 0;
}
