#pragma once
// Keeps the children of one parent in a z-order given by integer layers: lower
// layers lie further back; a child without a layer counts as layer 100; children
// of equal layer keep their relative order.
//
//   Gantrix::SortingLayerManager layers (panel);
//   layers.addAndMakeVisible (background, 0);
//   layers.setSortingLayer (glass, 101);

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

namespace Gantrix
{
class SortingLayerManager
{
public:
    static constexpr int kDefaultLayer = 100;

    explicit SortingLayerManager (juce::Component& parent);

    void addAndMakeVisible (juce::Component& child, int layer);
    void addChildComponent (juce::Component& child, int layer);
    void setSortingLayer (juce::Component& child, int layer);
    void updateZOrder();

private:
    juce::Component& parent;
    std::unordered_map<juce::Component*, int> layers;
};
} // namespace Gantrix
