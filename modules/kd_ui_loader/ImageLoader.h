#pragma once
// The source of images, numbered image sequences (film strips stored as one image
// per frame) and text assets for the widget factories and the UI loader.
//
//   auto frames = loader.loadImageSequence ("knob_", 64, ".png");   // knob_0.png … knob_63.png
//   auto layout = loader.getStringFromAsset ("metadata.xml");
//
// Missing data never throws: an absent image is invalid, an absent text is empty,
// and a sequence holds only the frames that loaded, in request order.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace KeldaneDigital::UILoading
{
class ImageLoader
{
public:
    virtual ~ImageLoader() = default;

    virtual juce::Image loadImageByFilename (const juce::String& name) const = 0;

    /** prefix + i + suffix for i = 0 … count - 1 (nothing when count <= 0). */
    virtual juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, int count, const juce::String& suffix) const = 0;

    /** prefix + n + suffix for each n, in array order. */
    virtual juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix) const = 0;

    /** prefix + part + suffix for each part, in array order. */
    virtual juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix) const = 0;

    virtual juce::String getStringFromAsset (const juce::String& name) const = 0;
};

/** The entry names of the three sequence forms. */
std::vector<juce::String> sequenceNames (const juce::String& prefix, int count, const juce::String& suffix);
std::vector<juce::String> sequenceNames (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix);
std::vector<juce::String> sequenceNames (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix);

/** A sequence longer than this is decoded in parallel. */
inline constexpr size_t kParallelDecodeThreshold = 10;
} // namespace KeldaneDigital::UILoading
