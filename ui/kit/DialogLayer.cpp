/*
 * Scales a click-through layer that holds dialog overlays so its front card fits the window.
 * layout stores the zoom and window area, derives the scale from them and from the watched card's
 * size, then sets the transform and bounds in unscaled units. childrenChanged picks the front
 * overlay's first child as the card and re-lays out when it changes. The listener callbacks re-run
 * layout when that card resizes or leaves, and the laying flag keeps resizes that layout itself
 * causes from starting a second pass.
 */
#include "ui/kit/DialogLayer.h"

namespace keldane
{
DialogLayer::DialogLayer()
{
    // Empty parts of the layer let clicks through to the canvas below, while child overlays still
    // receive them.
    setInterceptsMouseClicks (false, true);
}

DialogLayer::~DialogLayer()
{
    // The listener is removed so a card that outlives the layer does not call back into it.
    if (watched != nullptr)
        watched->removeComponentListener (this);
}

void DialogLayer::layout (float newZoom, int width, int height)
{
    zoom = newZoom;
    areaWidth = width;
    areaHeight = height;
    // The zoom and area are stored before this early return, so a later re-layout from
    // childrenChanged or a card resize uses the latest values.
    if (width < 1 || height < 1)
        return;

    // Example: zoom 2, area 800x600, card 460x300 gives min(2.8, 2.24) = 2.24, then min(2.24,
    // 768/460 = 1.67, 568/300 = 1.89) = 1.67, so the card fits with 16 px spare on each side.
    float s = juce::jmin (2.8f, 1.12f * zoom);
    if (watched != nullptr && watched->getWidth() > 0 && watched->getHeight() > 0)
        s = juce::jmin (s, (float) (width - 32) / (float) watched->getWidth(),
                        (float) (height - 32) / (float) watched->getHeight());
    scale = juce::jmax (s, 0.1f);

    // setTransform and setBounds make the overlay follow the layer's size and recentre the card,
    // which fires componentMovedOrResized; while this flag is set, that callback skips its
    // re-layout.
    const juce::ScopedValueSetter<bool> guard (laying, true);
    setTransform (juce::AffineTransform::scale (scale));
    // The bounds are the window size divided by the scale, so after the transform the layer covers
    // the whole area; ceil keeps a rounding gap from opening at the right or bottom.
    setBounds (0, 0, (int) std::ceil ((float) width / scale), (int) std::ceil ((float) height / scale));
}

void DialogLayer::childrenChanged()
{
    juce::Component* card = nullptr;
    if (getNumChildComponents() > 0)
        if (auto* top = getChildComponent (getNumChildComponents() - 1); top->getNumChildComponents() > 0)
            card = top->getChildComponent (0);
    if (card != watched)
    {
        watch (card);
        layout (zoom, areaWidth, areaHeight);
    }
}

void DialogLayer::watch (juce::Component* card)
{
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = card;
    if (watched != nullptr)
        watched->addComponentListener (this);
}

void DialogLayer::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The overlay centres its card while this layer resizes it: no second pass then.
    if (! laying)
        layout (zoom, areaWidth, areaHeight);
}

void DialogLayer::componentParentHierarchyChanged (juce::Component&)
{
    // The framework skips childrenChanged for layers that are not on screen: a card whose
    // overlay left the layer is noticed here instead.
    childrenChanged();
}

void DialogLayer::componentBeingDeleted (juce::Component& c)
{
    if (&c == watched)
    {
        // Only the watched card is unhooked here; clearing the pointer keeps later watch calls and
        // the destructor from using a deleted component.
        c.removeComponentListener (this);
        watched = nullptr;
    }
}
} // namespace keldane
