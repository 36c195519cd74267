#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane::e2e
{
/** Marks a control for automated UI tests (the component property "test-id"); also its
    component ID when that is still empty. */
void setTestId (juce::Component& c, juce::StringRef id);

/** The control's "test-id", "" when it has none. */
juce::String testId (const juce::Component& c);

/** A label made into a test id: lower case, every run of other characters one hyphen.
        slug ("Low Latency / CPU Mode") == "low-latency-cpu-mode" */
juce::String slug (const juce::String& label);
} // namespace keldane::e2e
