#pragma once
// The layout's plain drop-down: an empty juce::ComboBox named after the element.

#include "ComponentMetadata.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
class ComboBox : public juce::ComboBox
{
public:
    explicit ComboBox (const ComponentMetadata& metadata) : juce::ComboBox (metadata.name) {}
};
} // namespace KeldaneDigital::UILoading
