/*
 * Implements the standalone-only pieces: one shared bridge that a standalone wrapper fills, an
 * audio settings panel built from the bridge's device-selector function, a warning strip that
 * follows the shared mute value and polls twice a second, and a one-shot focus timer. The audio
 * panel is shown through showAudioSettings, which the warning strip's click also uses. That
 * function returns false without showing anything while the bridge has no deviceManager.
 * MutedInputWarning reads the bridge only in its constructor, so a bridge filled later leaves the
 * strip without its listener and timer.
 */
#include "ui/standalone/StandaloneOnly.h"

#include "ui/kit/Dialog.h"
#include "ui/kit/Theme.h"

namespace keldane
{
StandaloneBridge& StandaloneBridge::get()
{
    // A function-local static, created on the first call and shared by every caller.
    static StandaloneBridge bridge;
    return bridge;
}

AudioSettings::AudioSettings (std::unique_ptr<juce::Component> deviceSelector, juce::Value muteInput, bool offerMute)
    : selector (std::move (deviceSelector))
{
    // A null selector becomes an empty component, so resized() can use selector without a null
    // check.
    if (selector == nullptr)
        selector = std::make_unique<juce::Component>();
    // The viewport does not own the selector; the destructor detaches it before the members are
    // destroyed.
    viewport.setViewedComponent (selector.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    if (offerMute)
    {
        muteToggle.setButtonText ("Mute audio input (avoids a feedback loop)");
        muteToggle.setClickingTogglesState (true);
        // The toggle shares the bridge's mute value, so clicking it also triggers the warning
        // strip's listener.
        muteToggle.getToggleStateValue().referTo (muteInput);
        addAndMakeVisible (muteToggle);
    }
    setSize (540, 480);
}

AudioSettings::~AudioSettings() { viewport.setViewedComponent (nullptr, false); }

void AudioSettings::resized()
{
    auto area = getLocalBounds().reduced (2);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    if (muteToggle.isVisible())
        muteToggle.setBounds (area.removeFromBottom (juce::jmin (28, area.getHeight())));
    viewport.setBounds (area);
    // The selector fills the width left beside the vertical scrollbar; a selector with no height
    // yet gets 600 px.
    selector->setSize (viewport.getMaximumVisibleWidth(), selector->getHeight() < 1 ? 600 : selector->getHeight());
}

bool showAudioSettings (juce::Component* parent)
{
    auto& bridge = StandaloneBridge::get();
    if (bridge.deviceManager == nullptr)
        return false;
    auto panel = std::make_unique<AudioSettings> (bridge.deviceManager (bridge.maxInputChannels, bridge.maxOutputChannels, bridge.showMidiOutput),
                                                  juce::Value (bridge.muteInput), bridge.offerMuteInput);
    Dialog::showContentOverlay (parent, "Audio settings", std::move (panel), {}, { 0.65f, true });
    return true;
}

MutedInputWarning::MutedInputWarning()
{
    setInterceptsMouseClicks (true, false);
    auto& bridge = StandaloneBridge::get();
    if (bridge.deviceManager != nullptr)
    {
        mute.referTo (bridge.muteInput);
        mute.addListener (this);
        startTimerHz (2);
    }
    refresh();
}

MutedInputWarning::~MutedInputWarning()
{
    stopTimer();
    mute.removeListener (this);
}

void MutedInputWarning::refresh()
{
    juce::String now;
    auto& bridge = StandaloneBridge::get();
    if (bridge.deviceManager != nullptr && bridge.maxInputChannels > 0)
    {
        // Muted takes priority over silent; without an inputSilent function the input counts as
        // silent.
        if ((bool) mute.getValue())
            now = "Input muted - click for audio settings";
        else if (! bridge.inputSilent || bridge.inputSilent())
            now = "No audio input - click for audio settings";
    }
    // Visibility and repaint change only when the text does, so most 2 Hz polls do nothing.
    if (now != text)
    {
        text = now;
        setVisible (text.isNotEmpty());
        repaint();
    }
}

void MutedInputWarning::mouseUp (const juce::MouseEvent&)
{
    // The panel opens over the editor's whole dialog area rather than the thin strip.
    if (text.isNotEmpty())
    {
        auto* host = getParentComponent() != nullptr ? getParentComponent() : this;
        showAudioSettings (host);
    }
}

void MutedInputWarning::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    auto r = getLocalBounds().toFloat().reduced (6.0f, 4.0f);
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    g.setColour (juce::Colour (0xdd141414));
    g.fillRoundedRectangle (r, 0.28f * r.getHeight());
    g.setColour (juce::Colour (glyph::warningColourArgb));
    // Example: a 40 px strip reduced by 4 px top and bottom is 32 px, giving 16, capped to a 15 px
    // font.
    g.setFont (juce::Font (juce::jmin (0.5f * r.getHeight(), 15.0f)));
    g.drawText (text, r, juce::Justification::centred, true);
}

void KeyboardNav::timerCallback()
{
    // Returning without stopping keeps the timer retrying until the target is showing.
    if (target == nullptr || ! target->isShowing())
        return;
    if (! target->hasKeyboardFocus (true))
        if (auto traverser = target->createFocusTraverser())
            if (auto* first = traverser->getDefaultComponent (target))
                first->grabKeyboardFocus();
    // Stops after the first call that finds the target showing, whether or not focus was moved.
    stopTimer();
}
} // namespace keldane
