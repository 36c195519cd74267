#pragma once

namespace keldane
{

/** How an editor canvas remembers its width (its height follows from a fixed aspect ratio).

    The canvas calls startWidth once when it opens and sizes itself from the result, then
    noteResize after every resize with the width of its design canvas. */
class CanvasSizeMemory
{
public:
    virtual ~CanvasSizeMemory() = default;

    /** The width to open with. aspect is window width divided by window height. */
    virtual int startWidth (int defaultWidth, int minWidth, int maxWidth, double aspect) = 0;

    /** The canvas now has this width. */
    virtual void noteResize (int width) = 0;
};

} // namespace keldane
