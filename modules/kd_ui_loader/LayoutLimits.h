#pragma once
// What a layout document may ask for. The document comes from the asset pack beside
// the plug-in, so its numbers are outside input: the loader checks every document and
// element here before a factory sizes an allocation or a loop with them.
//
//   if (const auto why = LayoutLimits::checkDocument (width, height); why.isNotEmpty())
//       …refuse the document…
//   LayoutLimits::FrameBudget budget;
//   if (const auto why = LayoutLimits::checkElement (metadata, budget); why.isNotEmpty())
//       …build a placeholder instead…
//
// The limits sit far above what real art needs (the shipped panel is 2430 x 950 design
// units with 64-frame knobs and about 230 frames in all).

#include "ComponentMetadata.h"

#include <juce_core/juce_core.h>

namespace KeldaneDigital::UILoading
{
struct LayoutLimits
{
    /** Largest document width or height, element width or height, and largest distance
        of any position ("x", "y", "minX" … "maxY") from the origin, in design units. */
    static constexpr int maxSide = 16384;

    /** Largest distance of a placed component's edges from the target's origin, in
        pixels after scaling the design space onto the target: keeps every edge and
        size inside int, however far a small document is scaled. */
    static constexpr int maxPlacedCoordinate = 1 << 24;

    /** Most frames one element may name ("numberOfFrames"). */
    static constexpr int maxFramesPerElement = 4096;

    /** Most frames all elements of one document may name together: each frame can
        become an image and, in a radio group, a button. */
    static constexpr int maxFramesPerDocument = 16384;

    /** Frames still available to the elements of one document. */
    struct FrameBudget
    {
        int framesLeft = maxFramesPerDocument;
    };

    /** Empty when the document size is acceptable, else why not. A size of 0 or less
        is acceptable: such a document simply has no design size. */
    static juce::String checkDocument (int width, int height);

    /** Empty when the element is acceptable (its frames are then taken from the
        budget), else why not. The "glow" fields are not checked: nothing reads them. */
    static juce::String checkElement (const ComponentMetadata& metadata, FrameBudget& budget);

    /** The metadata with every checked number brought inside the limits, for the
        placeholder that stands in for a refused element. */
    static ComponentMetadata clamped (ComponentMetadata metadata);
};
} // namespace KeldaneDigital::UILoading
