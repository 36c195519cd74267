#pragma once
// Shared by the UI tests: a JUCE GUI environment for the whole program, running the
// message loop, a bare canvas editor, painting a component into an image and reading
// pixels back.

#include "ui/kit/CanvasEditor.h"
#include "ui/kit/LookAndFeel.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ParameterHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zr_ui_test
{
using zr_test_support::pumpMessages;

/** The kit's canvas editor, open on its canvas, over a host with no parameters. */
struct BareCanvasEditor
{
    struct Host : keldane::test::ParameterHost
    {
        Host() : ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout {}) {}
    };
    struct Editor : keldane::CanvasEditor<zor::ZorMenuLookAndFeel>
    {
        Editor (Host& h, keldane::ControlAttachments& a) : CanvasEditor (h, a, keldane::CanvasLayout {}, nullptr) { openCanvas(); }
    };

    Host host;
    keldane::ControlAttachments attachments { host.parameters };
    Editor editor { host, attachments };
};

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
