#pragma once

#include "state/ParameterWithFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/**
    Factories for the product's host parameters. Each builds a
    keldane::params::WithFactory parameter whose factory value (the value a reset
    to factory defaults writes back) is `factory` when given, else the default.

        auto drive  = keldane::params::percent ("drive", "Drive", 0.5f);             // "12 %" <-> 0.12
        auto output = keldane::params::decibels ("output", "Output", -12, 12, 0, 0.1f); // "3.5db" -> 3.5
        auto inOut  = keldane::params::toggle ("inOut", "In/Out", true, "Out", "In");  // off text first
*/
namespace keldane::params
{

/** 0..1, shown as a whole percentage ("50 %"); text reads its leading number / 100. */
std::unique_ptr<juce::AudioParameterFloat> percent (juce::String id, juce::String name, float defaultValue,
                                                    std::optional<float> factory = std::nullopt);

/** Linear minimum..maximum in steps of `step`, shown with one decimal and " dB" when step < 1. */
std::unique_ptr<juce::AudioParameterFloat> decibels (juce::String id, juce::String name, float minimum, float maximum,
                                                     float defaultValue, float step,
                                                     std::optional<float> factory = std::nullopt);

/** General float: `decimals` places (0 or less: a whole number), then " " + label when label is not empty. */
std::unique_ptr<juce::AudioParameterFloat> makeFloat (juce::String id, juce::String name, juce::NormalisableRange<float> range,
                                                      float defaultValue, juce::String label, int decimals,
                                                      std::optional<float> factory = std::nullopt);

/** On/off with its own texts; text equal to onText (any case) or a leading number >= 0.5 reads as on. */
std::unique_ptr<juce::AudioParameterBool> toggle (juce::String id, juce::String name, bool defaultValue, juce::String offText,
                                                  juce::String onText, std::optional<bool> factory = std::nullopt);

/** Round half to even, in single precision. */
int roundHalfEven (float value) noexcept;

} // namespace keldane::params
