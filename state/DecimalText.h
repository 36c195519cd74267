#pragma once
// Decimal text that came from outside (a session chunk, a preset, a host's text entry) read as
// a number, the way the framework reads it but safe for an exponent of any length.
//
//   keldane::decimalTextValue ("-3.5 dB");        // -3.5
//   keldane::decimalTextValue ("1e4294967297");   // +infinity, not 10

#include <juce_core/juce_core.h>

namespace keldane
{
/** The number at the start of text, read as juce::String::getDoubleValue reads it: white space,
    a sign, digits with at most one point, an exponent, "nan" and "inf"; what follows the number
    is ignored, and text with no number reads as 0.

    One difference: an exponent with more than nine digits after its leading zeros reads as
    nine nines, with its sign. The framework gathers exponent digits in an int, which overflows
    past that (undefined behaviour; in practice the exponent wraps, and "1e4294967297" reads as
    10). A nine-digit exponent takes any mantissa that text can hold to infinity or to zero, as
    the full exponent does. */
double decimalTextValue (const juce::String& text);
} // namespace keldane
