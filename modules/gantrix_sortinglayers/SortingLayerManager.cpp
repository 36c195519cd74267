/*
 * Orders one parent's children by layer through a map from child to layer, and re-sorts the whole
 * child list every time a layer is set.
 */
#include "SortingLayerManager.h"

#include <algorithm>

namespace Gantrix
{
SortingLayerManager::SortingLayerManager (juce::Component& p) : parent (p) {}

void SortingLayerManager::addAndMakeVisible (juce::Component& child, int layer)
{
    parent.addAndMakeVisible (child);
    setSortingLayer (child, layer);
}

void SortingLayerManager::addChildComponent (juce::Component& child, int layer)
{
    parent.addChildComponent (child);
    setSortingLayer (child, layer);
}

void SortingLayerManager::setSortingLayer (juce::Component& child, int layer)
{
    layers[&child] = layer;
    updateZOrder();
}

void SortingLayerManager::updateZOrder()
{
    std::vector<std::pair<juce::Component*, int>> order;
    for (auto* child : parent.getChildren())
    {
        const auto it = layers.find (child);
        order.emplace_back (child, it != layers.end() ? it->second : kDefaultLayer);
    }

    std::stable_sort (order.begin(), order.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
    // Bringing each child to the front in ascending layer order leaves the highest layer
    // front-most; toFront (false) does not take focus.
    for (auto& [child, layer] : order)
        child->toFront (false);
}
} // namespace Gantrix
