/*
 * Builds the entry names of the three sequence forms by joining prefix, a counter, index or part,
 * and suffix, in input order.
 */
#include "ImageLoader.h"

namespace KeldaneDigital::UILoading
{
std::vector<juce::String> sequenceNames (const juce::String& prefix, int count, const juce::String& suffix)
{
    std::vector<juce::String> names;
    // A count of 0 or less gives no names; "knob_", 3, ".png" gives knob_0.png, knob_1.png,
    // knob_2.png.
    for (int i = 0; i < count; ++i)
        names.push_back (prefix + juce::String (i) + suffix);
    return names;
}

std::vector<juce::String> sequenceNames (const juce::String& prefix, const juce::Array<int>& indices, const juce::String& suffix)
{
    std::vector<juce::String> names;
    for (const int i : indices)
        names.push_back (prefix + juce::String (i) + suffix);
    return names;
}

std::vector<juce::String> sequenceNames (const juce::String& prefix, const juce::Array<juce::String>& parts, const juce::String& suffix)
{
    std::vector<juce::String> names;
    for (const auto& part : parts)
        names.push_back (prefix + part + suffix);
    return names;
}
} // namespace KeldaneDigital::UILoading
