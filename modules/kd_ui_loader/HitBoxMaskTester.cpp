/*
 * Hit-tests a point against an alpha mask stretched over a component's bounds.
 */
#include "HitBoxMaskTester.h"

namespace KeldaneDigital::UILoading
{
bool HitBoxMaskTester::hitTest (const juce::Component& component, int x, int y, const juce::Image& mask, juce::uint8 threshold)
{
    bool interceptsSelf = false, interceptsChildren = false;
    component.getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    if (! interceptsSelf)
        return false;
    if (! component.getLocalBounds().contains (x, y))
        return false;
    if (! mask.isValid())
        return true;

    // The bounds check above ensures a non-zero width and height here. Example: a 200 x 100 mask
    // on a 100 x 50 widget maps point (30, 20) to mask pixel (60, 40).
    const float rx = (float) mask.getWidth() / (float) component.getWidth();
    const float ry = (float) mask.getHeight() / (float) component.getHeight();
    const int mx = (int) ((float) x * rx);
    const int my = (int) ((float) y * ry);
    if (mx < 0 || my < 0 || mx >= mask.getWidth() || my >= mask.getHeight())
        return false;
    return mask.getPixelAt (mx, my).getAlpha() > threshold;
}
} // namespace KeldaneDigital::UILoading
