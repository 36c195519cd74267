/*
 * Maps read codes to user-facing text and parses the "factory:" / "user:" form of a preset id.
 */
#include "PresetTypes.h"

namespace keldane
{

juce::String PresetReadResult::textFor (int code)
{
    // notAPreset shares the default branch, so any unknown code gets the same text.
    switch (code)
    {
        case ok:           return {};
        case missing:      return "The preset file no longer exists.";
        case tooLarge:     return "The file is too large to be a preset.";
        case otherProduct: return "That preset belongs to another plugin.";
        case notAPreset:
        default:           return "The file is not a valid preset.";
    }
}

PresetId PresetId::fromString (const juce::String& text)
{
    // The prefix test is case-sensitive, and the path is everything after the first colon, so
    // "user:a:b" gives path "a:b". Text with neither prefix gives a user id with an empty path,
    // which isEmpty() reports as no preset.
    if (text.startsWith ("factory:"))
        return { factory, text.fromFirstOccurrenceOf (":", false, false) };
    if (text.startsWith ("user:"))
        return { user, text.fromFirstOccurrenceOf (":", false, false) };
    return { user, {} };
}

} // namespace keldane
