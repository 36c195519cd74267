/*
 * Converts entry bytes to a juce::String as UTF-8, giving an empty string for null, empty or
 * oversized input.
 */
#include "Utf8Text.h"

#include <limits>

namespace gx::packedassets
{
juce::String textFromUtf8Bytes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > (std::size_t) std::numeric_limits<int>::max())
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
}
} // namespace gx::packedassets
