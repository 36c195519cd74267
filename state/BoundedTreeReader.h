#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace keldane
{

/** Limits for reading a value tree from bytes that came from outside. */
struct TreeReadLimits
{
    int maxDepth = 32;             ///< deepest tree (root = 1); nested variant arrays count as levels too
    int maxNodes = 200000;         ///< trees, properties and array items together
    int maxProperties = 1024;      ///< properties of one tree: each is looked up among the earlier ones
    std::size_t maxBytes = 64u << 20; ///< larger inputs are refused outright
};

/** Reads one value tree written by juce::ValueTree::writeToStream, checking every count and
    length against the bytes that remain, so a truncated, crafted or garbage input is refused
    (an invalid tree comes back) in time and memory proportional to its size, never a crash.

        auto tree = keldane::readTreeBounded (block.getData(), block.getSize());
        if (! tree.isValid()) return false;

    Bytes after the root tree are ignored. Floating-point values come back as stored (they may
    be NaN or infinite): callers decide what a usable value is.

    Refused as well, since no tree the product writes (session chunks, presets) holds them:
    a property name that appears twice in one element, and binary (MemoryBlock) values,
    also inside arrays. */
juce::ValueTree readTreeBounded (const void* data, std::size_t size, const TreeReadLimits& limits = {});

} // namespace keldane
