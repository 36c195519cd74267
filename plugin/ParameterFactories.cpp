/*
 * Builds the product's host parameters as WithFactory wrappers with their text conversions. Each
 * factory value is passed as a normalised 0..1 value. Value-to-text rounds whole numbers half to
 * even. Text-to-value reads the number the text starts with after dropping any label.
 */
#include "plugin/ParameterFactories.h"

#include "state/DecimalText.h"

#include <cmath>

namespace keldane::params
{
namespace
{
// A host's text for a value, read as the number it starts with.
float floatFromText (const juce::String& text)
{
    // Narrowed to float for the parameter callbacks.
    return static_cast<float> (keldane::decimalTextValue (text));
}
} // namespace

int roundHalfEven (float value) noexcept
{
    // Ties go to the even neighbour: 12.5 gives 12, 13.5 gives 14, 0.5 gives 0.
    return (int) std::nearbyintf (value); // default rounding mode: to nearest, ties to even
}

std::unique_ptr<juce::AudioParameterFloat> percent (juce::String id, juce::String name, float defaultValue,
                                                    std::optional<float> factory)
{
    // The range is 0..1, so the plain value is also the normalised one; clamping keeps an
    // out-of-range factory inside it.
    const float factoryValue = juce::jlimit (0.0f, 1.0f, factory.value_or (defaultValue));

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("%")
                          .withStringFromValueFunction ([] (float value, int) {
                              // 0.125 becomes 12.5, which rounds to 12 and shows as "12 %".
                              return juce::String (roundHalfEven (value * 100.0f)) + " %";
                          })
                          .withValueFromStringFunction ([] (const juce::String& text) {
                              // "12 %" reads as 12 and then 0.12; the result is not clamped here.
                              return floatFromText (text) / 100.0f;
                          });

    return std::make_unique<WithFactory<juce::AudioParameterFloat>> (factoryValue, juce::ParameterID { id, 1 }, name,
                                                                      juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                      defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterFloat> decibels (juce::String id, juce::String name, float minimum, float maximum,
                                                     float defaultValue, float step, std::optional<float> factory)
{
    // Linear range, since skew is 1. A step below 1 shows one decimal ("3.5 dB"); otherwise a
    // whole number.
    return makeFloat (std::move (id), std::move (name), juce::NormalisableRange<float> (minimum, maximum, step, 1.0f, false),
                      defaultValue, "dB", step < 1.0f ? 1 : 0, factory);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (juce::String id, juce::String name, juce::NormalisableRange<float> range,
                                                      float defaultValue, juce::String label, int decimals,
                                                      std::optional<float> factory)
{
    // Stored normalised: for -12..12 a factory of 3 gives 15/24 = 0.625, and values outside the
    // range clamp to 0 or 1.
    const float factoryValue = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (factory.value_or (defaultValue)));
    const auto suffix = label.isNotEmpty() ? " " + label : juce::String();

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction ([decimals, suffix] (float value, int) {
                              // Whole-number display rounds half to even: 2.5 shows as "2".
                              if (decimals <= 0)
                                  return juce::String (roundHalfEven (value)) + suffix;
                              return juce::String (value, decimals) + suffix;
                          })
                          .withValueFromStringFunction ([label] (const juce::String& text) {
                              if (label.isEmpty())
                                  return floatFromText (text);
                              // The label is found in any case, and only the text before it is
                              // read: "3.5db" with label "dB" reads as 3.5.
                              const auto at = text.indexOfIgnoreCase (label);
                              return floatFromText (at >= 0 ? text.substring (0, at) : text);
                          });

    return std::make_unique<WithFactory<juce::AudioParameterFloat>> (factoryValue, juce::ParameterID { id, 1 }, name, range,
                                                                      defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> toggle (juce::String id, juce::String name, bool defaultValue, juce::String offText,
                                                  juce::String onText, std::optional<bool> factory)
{
    // A bool parameter's normalised value is exactly 0 or 1.
    const float factoryValue = factory.value_or (defaultValue) ? 1.0f : 0.0f;

    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([offText, onText] (bool on, int) { return on ? onText : offText; })
                          .withValueFromStringFunction ([onText] (const juce::String& text) {
                              // Surrounding spaces are ignored, so " in " matches "In". Other text
                              // falls back to its number: "1" is on, "0.4" is off.
                              if (text.trim().equalsIgnoreCase (onText))
                                  return true;
                              return floatFromText (text) >= 0.5f;
                          });

    return std::make_unique<WithFactory<juce::AudioParameterBool>> (factoryValue, juce::ParameterID { id, 1 }, name,
                                                                     defaultValue, attributes);
}

} // namespace keldane::params
