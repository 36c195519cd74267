#pragma once

#include "CanvasSizeMemory.h"
#include "Field.h"

#include <juce_graphics/juce_graphics.h>

namespace keldane
{

/** Decides the width an editor opens with and remembers the widths it is resized to, in three
    state fields: "rememberWindowSize" and "windowWidth" (shared by all instances, in
    "config.xml") and "instanceWindowWidth" (this instance, saved with the session).

    PerInstance (the product): resizes go to "instanceWindowWidth"; "windowWidth" is the width
    new instances open with, written only by the settings card's "Make default".
    AppWide: resizes go to "windowWidth" while "rememberWindowSize" is on.

        int w = memory.startWidth (972, 729, 1920, 2430.0 / 950.0);   // editor opens
        memory.noteResize (1100);                                     // user resized

    Message thread only. */
class WindowSizeMemory : public CanvasSizeMemory
{
public:
    enum class Scope : int
    {
        AppWide = 0,
        PerInstance = 1
    };

    struct Limits
    {
        int defaultWidth = 0;
        int minWidth = 0;
        int maxWidth = 0;
        double aspect = 1.0; ///< width / height
    };

    explicit WindowSizeMemory (State& state);

    int startWidth (int defaultWidth, int minWidth, int maxWidth, double aspect) override;
    void noteResize (int width) override;

    /** Chooses the start width and its height (width / aspect, rounded). An area with a positive
        size is the space to fit in; an empty one means the desktop's displays. */
    juce::Point<int> startSize (const Limits& limits, juce::Rectangle<int> area);

    Field<bool> rememberWindowSize;
    Field<int> windowWidth;
    Field<int> instanceWindowWidth;

    Scope scope = Scope::AppWide;
    int currentWidth = 0;  ///< the width last chosen by startSize or noted by noteResize
    int defaultWidth = 0;  ///< the default width passed to the last startSize
    bool started = false;
};

} // namespace keldane
