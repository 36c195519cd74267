/*
 * Wraps one still image as a component: the constructor stores it as the resampler's only source
 * frame, paint always draws frame 0, and clicks go through the hit mask.
 */
#include "ImageComponent.h"

#include "HitBoxMaskTester.h"

namespace KeldaneDigital::UILoading
{
ImageComponent::ImageComponent (const juce::String& name, const juce::Image& image, ComponentMetadata,
                                const juce::Image& alphaMask, const juce::Image& hitBox)
    : juce::Component (name), DeferredImageResampler (*this, alphaMask), hitBoxImage (hitBox)
{
    setOpaque (false);
    sourceImages.add (new juce::Image (image));
}

void ImageComponent::paint (juce::Graphics& g)
{
    // An attached scaled set takes precedence over the resampler.
    if (scaledImageSet != nullptr)
        scaledImageSet->draw (g, *this, 0);
    else
        drawImage (g, 0);
}

bool ImageComponent::hitTest (int x, int y)
{
    return HitBoxMaskTester::hitTest (*this, x, y, hitBoxImage, HitBoxMaskTester::kThreshold);
}
} // namespace KeldaneDigital::UILoading
