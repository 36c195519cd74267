/*
 * Fills the attachment tables from parameter ids, skipping ids the state does not know.
 */
#include "ui/kit/ControlAttachments.h"

#include "ui/kit/TestId.h"

namespace keldane
{
void ControlAttachments::attach (juce::Slider& slider, juce::StringRef parameterId)
{
    if (state.getParameter (parameterId) != nullptr)
        sliders.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, juce::String (parameterId), slider));
}

void ControlAttachments::mapComponent (juce::Component& c, juce::StringRef parameterId)
{
    auto* parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    // Keyed by component address; mapping the same component again replaces its index.
    parameterIndex[&c] = parameter->getParameterIndex();
    // Title and test id are only filled when empty, so explicit ones stay.
    if (c.getTitle().isEmpty())
        c.setTitle (parameter->getName (256));
    if (e2e::testId (c).isEmpty())
        e2e::setTestId (c, parameterId);
}
} // namespace keldane
