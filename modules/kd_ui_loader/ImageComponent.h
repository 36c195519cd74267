#pragma once
// A still image from the layout, drawn through the deferred resampler (or from a
// 2x set when the layout names double-resolution art), with an optional hit mask.

#include "ComponentMetadata.h"
#include "DeferredImageResampler.h"
#include "ScaledImageSet.h"

namespace KeldaneDigital::UILoading
{
class ImageComponent : public juce::Component, public ImageResampler::DeferredImageResampler
{
public:
    ImageComponent (const juce::String& name, const juce::Image& image, ComponentMetadata metadata,
                    const juce::Image& alphaMask, const juce::Image& hitBox);

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    std::unique_ptr<ScaledImageSet> scaledImageSet;

protected:
    juce::Image hitBoxImage;
};
} // namespace KeldaneDigital::UILoading
