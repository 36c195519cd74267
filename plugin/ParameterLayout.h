#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zor
{

/** The six host parameters, in host order: "drive", "mix", "output", "mode", "inOut"
    (group "Main"), then "bypass" (group "Global"). Ids carry version hint 1. */
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

} // namespace zor
