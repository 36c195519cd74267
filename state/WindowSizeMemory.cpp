/*
 * Chooses the width an editor opens with from the remembered width fields and the available
 * display area, and writes later resizes back into those fields according to scope. startSize must
 * run first: until it sets started, noteResize ignores resizes. The two shared fields live in app
 * config and the instance field in the session.
 */
#include "WindowSizeMemory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace keldane
{
namespace
{
// Traits left at their defaults except for the scope.
Traits scoped (FieldScope scope)
{
    Traits t;
    t.scope = scope;
    return t;
}

// The user area of the display with the largest user area, or of the primary display.
juce::Rectangle<int> desktopSpace (bool largest)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (! largest)
    {
        const auto* primary = displays.getPrimaryDisplay();
        return primary != nullptr ? primary->userArea : juce::Rectangle<int>();
    }

    juce::Rectangle<int> best;
    // Starting at -1 makes the first display win even with an empty area; on equal areas the
    // earlier display is kept.
    juce::int64 bestPixels = -1;
    for (const auto& d : displays.displays)
    {
        const auto pixels = static_cast<juce::int64> (d.userArea.getWidth()) * d.userArea.getHeight();
        if (pixels > bestPixels)
        {
            best = d.userArea;
            bestPixels = pixels;
        }
    }
    return best;
}
} // namespace

WindowSizeMemory::WindowSizeMemory (State& state)
    : rememberWindowSize (state, "rememberWindowSize", true, scoped (FieldScope::AppConfig)),
      windowWidth (state, "windowWidth", 0, scoped (FieldScope::AppConfig)),
      instanceWindowWidth (state, "instanceWindowWidth", 0, scoped (FieldScope::Session))
{
}

int WindowSizeMemory::startWidth (int defaultW, int minWidth, int maxWidth, double aspect)
{
    return startSize ({ defaultW, minWidth, maxWidth, aspect }, {}).x;
}

juce::Point<int> WindowSizeMemory::startSize (const Limits& limits, juce::Rectangle<int> area)
{
    int remembered = 0;
    if (scope == Scope::PerInstance)
    {
        // A per-instance editor without its own width falls back to the shared width. AppWide uses
        // the shared width only while remembering is on.
        if (const int w = instanceWindowWidth.get(); w > 0)
            remembered = w;
        else if (const int shared = windowWidth.get(); shared > 0)
            remembered = shared;
    }
    else if (rememberWindowSize.get())
    {
        if (const int shared = windowWidth.get(); shared > 0)
            remembered = shared;
    }

    const bool hasRemembered = remembered > 0;
    // A remembered width is fitted against the largest display, a default one against the primary
    // display.
    const auto space = (area.getWidth() > 0 && area.getHeight() > 0) ? area : desktopSpace (hasRemembered);

    int w = hasRemembered ? (remembered < limits.minWidth ? limits.minWidth : juce::jmin (remembered, limits.maxWidth))
                          : limits.defaultWidth;

    if (space.getWidth() > 0 && space.getHeight() > 0)
    {
        // On a 1920x1080 area with an aspect of 2430/950, a default fits 90%: min(972*2.558, 1728)
        // = 1728, so a default of 972 stays 972. A remembered width may use the full area. The fit
        // is raised to minWidth, so the minimum wins on small screens.
        const double f = hasRemembered ? 1.0 : 0.9;
        int fit = static_cast<int> (std::floor (juce::jmin (space.getHeight() * f * limits.aspect, space.getWidth() * f)));
        fit = juce::jmax (fit, limits.minWidth);
        w = w < limits.minWidth ? limits.minWidth : juce::jmin (fit, w);
    }

    currentWidth = w;
    defaultWidth = limits.defaultWidth;
    started = true;

    // For example, a width of 972 with an aspect of 2430/950 gives a height of 380.
    const int h = limits.aspect > 0.0 ? juce::roundToInt (w / limits.aspect) : 0;
    return { w, h };
}

void WindowSizeMemory::noteResize (int width)
{
    // Resizes before startSize, and repeats of the current width, are ignored.
    if (! started || width == currentWidth)
        return;

    currentWidth = width;

    // PerInstance records resizes whether or not rememberWindowSize is on.
    if (scope == Scope::PerInstance)
        instanceWindowWidth.set (width, {});
    else if (rememberWindowSize.get())
        windowWidth.set (width, {});
}

} // namespace keldane
