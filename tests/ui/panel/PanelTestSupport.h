#pragma once
// Shared by the panel's GUI tests: message pumping, mouse events
// built by hand, an in-memory image source and PNG output beside the test program.

#include "kd_ui_loader/ImageLoader.h"
#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace zr_ui_test
{
using zr_test_support::pumpMessages;

/** A mouse event on c at local position pos with the given modifiers (left button added for presses). */
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods);

/** Images and texts by name, from memory. */
struct MemoryImageLoader : KeldaneDigital::UILoading::ImageLoader
{
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, juce::String> texts;

    juce::Image loadImageByFilename (const juce::String& name) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const override;
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const override;
    juce::String getStringFromAsset (const juce::String& name) const override;
};

juce::Image solid (int w, int h, juce::Colour c);

juce::File programFolder();
juce::File writePng (const juce::Image& image, const juce::String& name);
} // namespace zr_ui_test
