#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace zr_ui_test
{
namespace
{
// A bare X server (xvfb-run, no window manager) knows none of the window-manager atoms, and
// JUCE's X11 layer then sets window properties under atom 0, which X rejects. Making the
// atoms exist first (on a connection held open, so the server does not reset) avoids that.
const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
    "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WORKAREA",
};

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if ((display = XOpenDisplay (nullptr)) != nullptr)
            for (auto* name : windowManagerAtoms)
                XInternAtom (display, name, False);
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        init.reset();
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    ::Display* display = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace

juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return juce::Colours::black.overlaidWith (image.getPixelAt (x, y));
}
} // namespace zr_ui_test
