#pragma once
// Pieces that only act when the product runs as a standalone program with its own audio
// device: the bridge through which such a wrapper hands over its device manager, the audio
// settings panel, the muted-input warning strip and the first-focus timer. In the plug-in
// the bridge stays empty, so every piece here does nothing.
//
//   if (keldane::StandaloneBridge::get().deviceManager != nullptr) { ... }   // never in the plug-in
//   keldane::showAudioSettings (editor.dialogContainer());                    // false: no device

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace keldane
{
/** Filled by a standalone wrapper (the plug-in links no audio-device code, so the wrapper
    hands over its device as the two functions below); stays empty in the plug-in. */
struct StandaloneBridge
{
    /** Set: the wrapper's device is there. Makes the device selector for the audio panel. */
    std::function<std::unique_ptr<juce::Component> (int maxInputChannels, int maxOutputChannels, bool showMidiOutput)> deviceManager;
    /** True while the current device has no active input channel (or there is no device). */
    std::function<bool()> inputSilent;
    juce::Value muteInput;
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    bool showMidiOutput = false;
    bool offerMuteInput = false;

    static StandaloneBridge& get();
};

/** The audio device panel (540 × 480): the wrapper's device selector and the mute toggle. */
class AudioSettings : public juce::Component
{
public:
    AudioSettings (std::unique_ptr<juce::Component> selector, juce::Value muteInput, bool offerMuteInput);
    ~AudioSettings() override;
    void resized() override;

    std::unique_ptr<juce::Component> selector;
    juce::Viewport viewport;
    juce::ToggleButton muteToggle;
};

/** Shows the audio panel over parent; false (and nothing shown) without a device manager. */
bool showAudioSettings (juce::Component* parent);

/** A strip that warns while the standalone input is muted or has no active channel. */
class MutedInputWarning : public juce::Component, private juce::Value::Listener, private juce::Timer
{
public:
    MutedInputWarning();
    ~MutedInputWarning() override;
    void refresh();
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    const juce::String& shownText() const noexcept { return text; }

private:
    void valueChanged (juce::Value&) override { refresh(); }
    void timerCallback() override { refresh(); }

    juce::Value mute;
    juce::String text;
};

/** Gives the target's default component keyboard focus once the target shows (standalone only). */
class KeyboardNav : public juce::Timer
{
public:
    ~KeyboardNav() override { stopTimer(); }
    void timerCallback() override;
    juce::Component* target = nullptr;
};
} // namespace keldane
