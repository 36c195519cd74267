/*
 * Works out window sizes for a scaled design canvas that may carry an extra band below it or to
 * its right. windowHeightFor turns a canvas width into a window height, and hostLimits and
 * constrain build on it. Both add rightBand to widths, while lowerBand is counted inside the
 * height, so the band is counted once. maxWidthForDisplay and startWidthWithoutMemory pick canvas
 * widths from a display's user area.
 */
#include "ui/kit/CanvasLayout.h"

namespace keldane
{
int CanvasSizing::windowHeightFor (int canvasWidth) const
{
    const int h = layout.heightFor (canvasWidth);
    // A band below adds its size to the aspect height. A band to the right only raises the height
    // to bandMinHeight. For example, the default 2430 x 950 layout at width 972 gives 380 before
    // any band.
    if (bandPlacement == 1)
        return h + bandSize;
    return bandSize > 0 ? juce::jmax (h, bandMinHeight) : h;
}

int CanvasSizing::maxWidthForDisplay (const CanvasLayout& layout, juce::Rectangle<int> userArea)
{
    const int defaultWidth = layout.defaultWidth();
    // An empty or degenerate user area falls back to the scale maximum.
    if (userArea.getWidth() <= 0 || userArea.getHeight() <= 0)
        return layout.maxWidthByScale();
    // Integer math: a 1920 x 1080 area gives 2430 * 1080 / 950 = 2762, so fit is min (1920, 2762)
    // = 1920. The default layout's range of 972 to 4860 keeps it at 1920.
    const int fit = juce::jmin (userArea.getWidth(), layout.totalWidth() * userArea.getHeight() / layout.totalHeight());
    return juce::jlimit (defaultWidth, juce::jmax (layout.maxWidthByScale(), defaultWidth), fit);
}

int CanvasSizing::startWidthWithoutMemory (const juce::Rectangle<int>* primaryUserArea) const
{
    const int defaultWidth = layout.defaultWidth();
    if (primaryUserArea == nullptr)
        return defaultWidth;
    // Takes 90 % of the area, limited by both width and height. On an 800 x 600 area, 0.9 * 800 =
    // 720 wins. That is raised to the minimum width 729, so the default 972 is clamped down to
    // 729.
    const double limitD = std::floor (juce::jmin (layout.aspect() * 0.9 * primaryUserArea->getHeight(),
                                                  0.9 * primaryUserArea->getWidth()));
    const int limit = juce::jmax ((int) limitD, layout.minWidth());
    return juce::jlimit (layout.minWidth(), limit, defaultWidth);
}

CanvasSizing::Limits CanvasSizing::hostLimits() const
{
    const int minW = layout.minWidth();
    // A maxWidth of 0 means the scale maximum is used.
    const int maxW = juce::jmax (minW, maxWidth > 0 ? maxWidth : layout.maxWidthByScale());
    // The host gets an aspect of 0 whenever a band exists, because the band breaks a fixed ratio.
    return { minW + rightBand(), windowHeightFor (minW), maxW + rightBand(), windowHeightFor (maxW),
             bandSize > 0 ? 0.0 : layout.aspect() };
}

juce::Rectangle<int> CanvasSizing::constrain (juce::Rectangle<int> bounds, bool stretchingTop, bool stretchingLeft,
                                              bool stretchingBottom, bool stretchingRight, bool applyingStartSize) const
{
    int width;
    // A pure vertical drag derives the width from the height less the lower band. Any other drag,
    // or applying the start size, takes the requested width less the right band.
    if ((stretchingTop || stretchingBottom) && ! (stretchingLeft || stretchingRight) && ! applyingStartSize)
        width = juce::roundToInt ((double) (bounds.getHeight() - lowerBand()) * layout.totalWidth() / layout.totalHeight());
    else
        width = bounds.getWidth() - rightBand();

    const int minW = layout.minWidth();
    width = juce::jlimit (minW, juce::jmax (minW, maxWidth), width);
    // The height always follows the clamped width, and the origin of bounds is kept.
    return bounds.withSize (width + rightBand(), windowHeightFor (width));
}
} // namespace keldane
