#pragma once
// Pack entry bytes as text.
//
//   auto text = gx::packedassets::textFromUtf8Bytes (bytes->data(), bytes->size());

#include <juce_core/juce_core.h>

#include <cstddef>

namespace gx::packedassets
{
/** Entry bytes as UTF-8 text; empty when there are more bytes than a juce::String
    can take in one piece (INT_MAX), instead of a length that wraps negative. */
juce::String textFromUtf8Bytes (const void* data, std::size_t size);
} // namespace gx::packedassets
