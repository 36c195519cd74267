#pragma once

#include "FactoryDefaultProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace keldane::params
{

/** A framework parameter (juce::AudioParameterFloat, juce::AudioParameterChoice or
    juce::AudioParameterBool) that also remembers a fixed, normalised factory value.

    The first constructor argument is the factory value (0..1); every other argument goes
    unchanged to T's own constructor:

        auto drive = std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "drive", 1 }, "Drive",
            juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);

        auto mode = std::make_unique<WithFactory<juce::AudioParameterChoice>> (
            0.0f, juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Rec", "Mod" }, 0);
*/
template <typename T>
class WithFactory : public T, public FactoryDefaultProvider
{
public:
    template <typename... Args>
    explicit WithFactory (float factoryNormalisedValue, Args&&... args)
        : T (std::forward<Args> (args)...), factoryValue (factoryNormalisedValue)
    {
    }

    float factoryNormalised() const override { return factoryValue; }

private:
    const float factoryValue;
};

} // namespace keldane::params
