#pragma once
// Shared by the UI tests: a JUCE GUI environment for the whole program, running the
// message loop, painting a component into an image and reading pixels back.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zr_ui_test
{
/** Dispatches pending messages for about ms milliseconds, or until done() is true. */
void pumpMessages (int ms, const std::function<bool()>& done = {});

/** The component painted (with its children) into an ARGB image of its size. */
juce::Image paintToImage (juce::Component& c);

/** Colour with the alpha folded in over black, for comparing painted pixels. */
juce::Colour pixel (const juce::Image& image, int x, int y);
} // namespace zr_ui_test

namespace juce
{
inline void PrintTo (const Colour& c, std::ostream* os) { *os << "0x" << c.toDisplayString (true); }
inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s << '"'; }
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }"; }
}
