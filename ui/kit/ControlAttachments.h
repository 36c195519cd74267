#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace keldane
{
/** Links controls to host parameters: slider attachments, and which parameter index each
    control stands for (the host asks for it under the mouse). */
class ControlAttachments
{
public:
    explicit ControlAttachments (juce::AudioProcessorValueTreeState& s) : state (s) {}

    /** Binds the slider to the parameter (nothing when the id names no parameter). */
    void attach (juce::Slider& slider, juce::StringRef parameterId);

    /** Records the control's parameter index; gives an untitled control the parameter's
        name as title and a control without test id the parameter id. */
    void mapComponent (juce::Component& c, juce::StringRef parameterId);

    juce::AudioProcessorValueTreeState& state;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliders;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttons;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboBoxes;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> parameters;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderParameters;
    std::map<juce::Component*, int> parameterIndex;
};
} // namespace keldane
