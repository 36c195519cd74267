/*
 * Checks a layout document's size and each element's positions and frame counts against
 * LayoutLimits, returning a readable reason or an empty string, and clamps refused metadata for
 * its placeholder.
 */
#include "LayoutLimits.h"

namespace KeldaneDigital::UILoading
{
namespace
{
bool withinSide (int value) noexcept
{
    return value >= -LayoutLimits::maxSide && value <= LayoutLimits::maxSide;
}

juce::String describe (const char* attribute, int value)
{
    return juce::String (attribute) + " " + juce::String (value);
}
} // namespace

juce::String LayoutLimits::checkDocument (int width, int height)
{
    // Only the upper bound is checked. Example: 20000 x 900 gives "size 20000 x 900 is above 16384
    // a side".
    if (width > maxSide || height > maxSide)
        return "size " + juce::String (width) + " x " + juce::String (height) + " is above " + juce::String (maxSide) + " a side";
    return {};
}

juce::String LayoutLimits::checkElement (const ComponentMetadata& m, FrameBudget& budget)
{
    const std::pair<const char*, int> positions[] = {
        { "x", m.x }, { "y", m.y }, { "width", m.width }, { "height", m.height },
        { "minX", m.minX }, { "minY", m.minY }, { "maxX", m.maxX }, { "maxY", m.maxY },
    };
    // Reports the first field out of range, in the order listed, e.g. "width -20000 is outside
    // -16384 to 16384".
    for (const auto& [attribute, value] : positions)
        if (! withinSide (value))
            return describe (attribute, value) + " is outside -" + juce::String (maxSide) + " to " + juce::String (maxSide);

    if (m.numberOfFrames > maxFramesPerElement)
        return describe ("numberOfFrames", m.numberOfFrames) + " is above " + juce::String (maxFramesPerElement);

    // A negative count takes nothing from the budget, and a refused element returns before the
    // subtraction, so it leaves the budget unchanged.
    const int frames = juce::jmax (0, m.numberOfFrames);
    if (frames > budget.framesLeft)
        return describe ("numberOfFrames", m.numberOfFrames) + " takes the document past "
             + juce::String (maxFramesPerDocument) + " frames";

    budget.framesLeft -= frames;
    return {};
}

ComponentMetadata LayoutLimits::clamped (ComponentMetadata m)
{
    for (int* value : { &m.x, &m.y, &m.width, &m.height, &m.minX, &m.minY, &m.maxX, &m.maxY })
        *value = juce::jlimit (-maxSide, maxSide, *value);
    // Only the upper frame limit is applied; a negative count stays negative.
    m.numberOfFrames = juce::jmin (m.numberOfFrames, maxFramesPerElement);
    return m;
}
} // namespace KeldaneDigital::UILoading
