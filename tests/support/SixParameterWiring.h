#pragma once

// The product's wiring of its six host parameters into a State, as the processor does it:
// attach the parameter state, then give its three special parameters their traits.
//
//     keldane::test::wireSixParameters (state, processor.parameters);

#include "State.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace keldane::test
{

inline void wireSixParameters (State& state, juce::AudioProcessorValueTreeState& parameters)
{
    state.attachParameters (parameters);
    state.setParameterTraits ("bypass", {});
    Traits perSlotInPreset;
    perSlotInPreset.perSlot = true;
    perSlotInPreset.inPreset = true;
    state.setParameterTraits ("inOut", perSlotInPreset);
    state.setParameterTraits ("mode", perSlotInPreset);
}

} // namespace keldane::test
