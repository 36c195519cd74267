/*
 * Tags components for automated UI tests through a "test-id" property and reads it back, and slug
 * turns a label into a lower-case, hyphenated id; setTestId also fills an empty component ID so
 * lookups by ID find the control.
 */
#include "ui/kit/TestId.h"

namespace keldane::e2e
{
void setTestId (juce::Component& c, juce::StringRef id)
{
    c.getProperties().set ("test-id", juce::String (id));
    // An existing component ID is kept, so only the property changes.
    if (c.getComponentID().isEmpty())
        c.setComponentID (juce::String (id));
}

juce::String testId (const juce::Component& c)
{
    return c.getProperties().getWithDefault ("test-id", juce::String()).toString();
}

juce::String slug (const juce::String& label)
{
    juce::String out;
    bool pendingHyphen = false;
    for (auto ch : label)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (ch))
        {
            // No hyphen is written before the first letter or digit, and one is written only when
            // another follows, so " a, b " gives "a-b".
            if (pendingHyphen && out.isNotEmpty())
                out << '-';
            pendingHyphen = false;
            out << juce::String::charToString (juce::CharacterFunctions::toLowerCase (ch));
        }
        else
            pendingHyphen = true;
    }
    return out;
}
} // namespace keldane::e2e
