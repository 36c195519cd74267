/*
 * Places components at fractional positions: bounds are rounded outward to whole pixels, and an
 * affine transform squeezes the content back onto the exact rectangle. The file also builds
 * rectangle-to-rectangle transforms and draws fitted text at float positions.
 */
#include "ComponentResizer.h"

#include <cmath>
#include <limits>

namespace Gantrix
{
juce::AffineTransform ComponentResizer::getRectTransform (juce::Rectangle<float> from, juce::Rectangle<float> to)
{
    // Moves from's corner to the origin, scales by the size ratio, then moves to to's corner:
    // {100, 100, 200, 100} onto {0, 0, 100, 50} sends (300, 200) to (100, 50).
    return juce::AffineTransform::translation (-from.getX(), -from.getY())
        .scaled (to.getWidth() / from.getWidth(), to.getHeight() / from.getHeight())
        .translated (to.getX(), to.getY());
}

namespace
{
int floorToInt (double v)
{
    // Clamps to the int range instead of converting an out-of-range double; NaN also fails the
    // test and gives the minimum.
    if (! (v > (double) std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return (int) std::floor (v);
}

int ceilToInt (double v)
{
    if (! (v < (double) std::numeric_limits<int>::max() + 1.0))
        return std::numeric_limits<int>::max();
    return (int) std::ceil (v);
}
} // namespace

void ComponentResizer::setTransformedBounds (juce::Component& component, juce::Rectangle<float> r)
{
    const int left = floorToInt (r.getX());
    const int top = floorToInt (r.getY());
    const int right = ceilToInt ((double) r.getX() + r.getWidth());
    const int bottom = ceilToInt ((double) r.getY() + r.getHeight());
    // For {10.25, 20.5, 30.5, 40}: left 10, top 20, right 41 and bottom 61, so w = 31, h = 41 and
    // sx = 30.5 / 31.
    const int w = right - left;
    const int h = bottom - top;
    const float sx = w != 0 ? r.getWidth() / (float) w : 1.0f;
    const float sy = h != 0 ? r.getHeight() / (float) h : 1.0f;

    const auto t = juce::AffineTransform::translation ((float) -left, (float) -top)
                       .scaled (sx, sy)
                       .translated (r.getX(), r.getY());

    // The old transform is cleared before setBounds and the new one applied after, so the new
    // transform maps the new integer bounds.
    component.setTransform ({});
    component.setBounds (left, top, w, h);
    component.setTransform (t);
}

void ComponentResizer::drawFittedTextFloat (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                            juce::Justification justification, int maximumNumberOfLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    if (! g.clipRegionIntersects (area.toNearestInt()))
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (g.getCurrentFont(), text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification, maximumNumberOfLines, minimumHorizontalScale);
    glyphs.draw (g);
}
} // namespace Gantrix
