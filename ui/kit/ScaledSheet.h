#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace keldane
{
/** Box-filter (area-averaging) resampling of an image to width x height (each at least 1). */
juce::Image areaResample (const juce::Image& source, int width, int height);

/** A film strip (frames stacked vertically) drawn resampled to the device size; keeps the
    frames of the last two device sizes. */
class ScaledSheet
{
public:
    ScaledSheet() = default;
    ScaledSheet (juce::Image sheetImage, int frames) : sheet (std::move (sheetImage)), frameCount (juce::jmax (1, frames)) {}

    void draw (juce::Graphics& g, int frame, juce::Rectangle<float> area, float opacity, float greyAmount);

private:
    struct Sized
    {
        int width = 0, height = 0;
        std::map<int, juce::Image> frames, greyFrames;
    };

    juce::Image sheet;
    int frameCount = 1;
    float greyAmount = 0.0f;
    Sized current, previous;
};
} // namespace keldane
