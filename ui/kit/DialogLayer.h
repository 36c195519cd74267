#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
/** Transparent layer over the canvas that holds dialogs and cards, with a zoom of its own:
    1.12 x the canvas zoom (at most 2.8), shrunk so the front card fits with 16 window
    pixels to spare on each side, never below 0.1. */
class DialogLayer : public juce::Component, private juce::ComponentListener
{
public:
    DialogLayer();
    ~DialogLayer() override;

    /** Zoom of the canvas relative to its default width, and the window area to cover. */
    void layout (float zoom, int width, int height);

    float getZoom() const { return zoom; }
    float getScale() const { return scale; }
    juce::Component* watchedCard() const { return watched; }

    void childrenChanged() override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void watch (juce::Component* card);

    juce::Component* watched = nullptr;
    float zoom = 1.0f, scale = 1.0f;
    int areaWidth = 0, areaHeight = 0;
    bool laying = false;
};
} // namespace keldane
