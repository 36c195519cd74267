#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace keldane
{
/** The numbers of a scaled design canvas. The product's: 2430 x 950 design pixels, art at
    density 2, opening at 0.8 of the 1x size (972 x 380), between 0.6 and 4.0. */
struct CanvasLayout
{
    int designWidth = 2430;
    int designHeight = 950;
    int margin = 0;
    float assetDensity = 2.0f;
    float defaultScale = 0.8f;
    float minScale = 0.6f;
    float maxScale = 4.0f;
    juce::Colour background { 0xff000000 };

    int totalWidth() const { return designWidth + 2 * margin; }
    int totalHeight() const { return designHeight + 2 * margin; }
    double aspect() const { return (double) totalWidth() / (double) totalHeight(); }

    /** Window width at a scale of the 1x size (single precision, as the sizes were tuned). */
    int widthAt (float scale) const
    {
        return (int) std::floor ((float) totalWidth() / assetDensity * scale + 0.001f);
    }

    /** Window height that keeps the aspect ratio for a width. */
    int heightFor (int width) const
    {
        return (int) std::ceil ((double) totalHeight() * (double) width / (double) totalWidth() - 0.000001);
    }

    int defaultWidth() const { return widthAt (defaultScale); }
    int minWidth() const { return widthAt (minScale); }
    int maxWidthByScale() const { return widthAt (maxScale); }
};

/** The size rules of a canvas window with an optional extra band (below or to the right).
    Pure, so the constrainer and the opening size can be checked without a window. */
struct CanvasSizing
{
    CanvasLayout layout;
    int bandPlacement = 1;    // 1: below the canvas, 0: to its right
    int bandSize = 0;
    int bandMinHeight = 0;
    int maxWidth = 0;         // effective maximum canvas width (0: by scale)

    int rightBand() const { return bandPlacement == 0 ? bandSize : 0; }
    int lowerBand() const { return bandPlacement == 1 ? bandSize : 0; }

    /** Window height for a canvas width, band included. */
    int windowHeightFor (int canvasWidth) const;

    /** The largest canvas width a display's user area allows, kept within
        [default width, max (maximum width, default width)]. */
    static int maxWidthForDisplay (const CanvasLayout& layout, juce::Rectangle<int> userArea);

    /** Width to open with when no size memory is given. */
    int startWidthWithoutMemory (const juce::Rectangle<int>* primaryUserArea) const;

    struct Limits { int minWidth, minHeight, maxWidth, maxHeight; double aspect; };
    Limits hostLimits() const;

    /** What the constrainer makes of a requested window size. */
    juce::Rectangle<int> constrain (juce::Rectangle<int> bounds, bool stretchingTop, bool stretchingLeft,
                                    bool stretchingBottom, bool stretchingRight, bool applyingStartSize) const;
};
} // namespace keldane
