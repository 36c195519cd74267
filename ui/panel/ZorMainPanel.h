#pragma once
// The product's whole control surface (2430 × 950 design pixels): builds every
// widget from the asset pack's layout document, then binds the three knobs to
// "drive", "mix" and "output", the mode buttons to "inOut" and "mode", and the
// needle to the processor's meter block. It also owns the tooltip area, the knob
// value readouts and the developer commands "alt-click" and "readouts".
//
//   zor::ZorMainPanel panel (processor, tooltips);   // message thread
//   panel.setValueReadoutsEnabled (true);            // the "showValues" setting
//
// Mode buttons: In/Out flips the effect in or out (no undo step); Rec and Mod select
// the mode and switch the effect in, as one undo step "Set mode to Rec" / "… Mod".
// Readouts show while a knob is pressed (or wheeled) and after the mouse has rested
// on a knob for seven 60 ms ticks; at most one at a time.

#include "plugin/PluginProcessor.h"
#include "ui/kit/ControlAttachments.h"
#include "ui/kit/Theme.h"
#include "ui/panel/TooltipArea.h"
#include "ui/panel/TooltipStore.h"
#include "ui/panel/VuMeter.h"
#include "ui/header/ZorHeader.h"

#include "gantrix_sortinglayers/SortingLayerManager.h"
#include "kd_ui_loader/RadioButtonGroup.h"
#include "kd_ui_loader/UILoader.h"

#include <array>

namespace zor
{
class ZorNeedle;

class ZorMainPanel : public juce::Component, private juce::Timer
{
public:
    ZorMainPanel (ZorProcessor& processor, const TooltipStore& tooltips);
    ~ZorMainPanel() override;

    static const juce::Rectangle<int>& kTooltipAreaBounds();

    void setValueReadoutsEnabled (bool enabled);
    float needleRatio() const;
    void setNeedleRatio (float r);
    float needleXForRatio (float r) const;
    int buttonDisplayIndex() const;

    void layoutReadouts();
    void applyReadoutVisible (int index, bool visible);
    void showReadoutsForPreview();
    void showReadoutNow (int index);
    juce::Component* readoutComponent (int index) const;
    juce::String readoutText (int index) const;

    /** Replaces the host-chord test of the mode buttons; returns their mouse listener. */
    juce::MouseListener* hostChordListener (std::function<bool (const juce::ModifierKeys&)> fn);

    /** One readout tick (what the 60 ms timer runs). */
    void tick() { timerCallback(); }

    void resized() override;

    //==============================================================================
    /** A knob's value, right-aligned with digits in equal-width slots so it does not jitter. */
    class ValueReadout : public juce::Component
    {
    public:
        ValueReadout();
        void paint (juce::Graphics& g) override;

        struct Piece
        {
            juce::String text;
            bool isDigit;
        };
        static std::vector<Piece> pieces (const juce::String& s);
        float digitSlot() const;
        float width (const juce::String& s) const;

        juce::String text;
        juce::StringArray extremes;
        juce::Font font { keldane::fonts::withHeight (keldane::fonts::sans(), 14.0f) };
    };

    /** Calls back on the message thread after a parameter changed (from any thread). */
    class ParamWatcher : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
    {
    public:
        ParamWatcher (juce::AudioProcessorParameter* parameter, std::function<void()> callback);
        ~ParamWatcher() override;

    private:
        void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
        void parameterGestureChanged (int, bool) override {}
        void handleAsyncUpdate() override
        {
            if (callback)
                callback();
        }

        juce::AudioProcessorParameter* parameter;
        std::function<void()> callback;
    };

    struct KnobPress : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { if (onDown) onDown(); }
        void mouseUp (const juce::MouseEvent&) override { if (onUp) onUp(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { if (onDown) onDown(); }
        std::function<void()> onDown, onUp;
    };

    struct SpaceFires : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    };

    struct HostChordGuard : juce::MouseListener
    {
        HostChordGuard();
        void mouseDown (const juce::MouseEvent& e) override { lastDownWasHostChord = isHostChord (e.mods); }
        void mouseUp (const juce::MouseEvent&) override { lastDownWasHostChord = false; }
        std::function<bool (const juce::ModifierKeys&)> isHostChord;
        bool lastDownWasHostChord = false;
    };

    struct ModeButtonLookAndFeel : juce::LookAndFeel_V4
    {
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool) override;
    };

    struct KnobRow
    {
        const char* element;
        const char* parameterId;
        const char* title;
    };
    static constexpr std::array<KnobRow, 3> rows { { { "Drive Knobs", "drive", "Drive" },
                                                     { "Mix Knobs", "mix", "Mix" },
                                                     { "Output Knobs", "output", "Output" } } };

    struct ModeRow
    {
        int button;
        float mode;
        const char* stepName;
        const char* tooltipKey;
    };
    static constexpr std::array<ModeRow, 2> modeRows { { { 1, 0.0f, "Set mode to Rec", "modeRec" },
                                                         { 2, 1.0f, "Set mode to Mod", "modeMod" } } };
    static constexpr std::array<int, 3> kRingOffsetX { 1, 8, 13 };

    //==============================================================================
    // Reachable for the editor and for tests.
    KeldaneDigital::UILoading::UILoader& loader() noexcept { return uiLoader; }
    keldane::ControlAttachments& controlAttachments() noexcept { return attachments; }
    ZorTooltipArea& tooltipAreaComponent() noexcept { return tooltipArea; }
    keldane::VuMeterClient& meterClient() noexcept { return vu; }
    juce::Slider* knob (int i) const { return i >= 0 && i < 3 ? knobs[(size_t) i] : nullptr; }
    KeldaneDigital::UILoading::RadioButtonGroup* modeButtons() const noexcept { return modeGroup; }
    ZorNeedle* needleWidget() const noexcept { return needle; }
    juce::MouseListener* knobPressListener (int i) const { return i >= 0 && i < 3 ? knobPresses[(size_t) i].get() : nullptr; }

    /** The header's preset screen, when a header has joined the panel (focus order and layer). */
    juce::Component* presetScreen = nullptr;

    /** The header (undo/redo, snapshots, settings button, preset bar). */
    ZorHeader* header() const noexcept { return headerStrip.get(); }

private:
    void timerCallback() override;
    void wireKnobs();
    void wireModeButtons();
    void toggleInOut();
    void selectMode (const ModeRow& row);
    void setParameter (const juce::String& id, float plainValue);
    void refreshButtonDisplay();
    void refreshReadout (int i);
    juce::String formatReadout (int i, float normalised) const;
    int knobIndexUnderMouse() const;
    float rawValue (const juce::String& id, float fallback) const;
    void applyFocusOrder();
    void applySortingLayers();
    void registerDevCommands();

    ZorProcessor& processor;
    const TooltipStore& tooltips;
    std::unique_ptr<ModeButtonLookAndFeel> modeLookAndFeel;
    std::unique_ptr<SpaceFires> spaceFires;
    std::unique_ptr<HostChordGuard> hostChordGuard;
    std::unique_ptr<KeldaneDigital::UILoading::ImageLoader> imageLoader;
    KeldaneDigital::UILoading::UILoader uiLoader;
    Gantrix::SortingLayerManager sortingLayers;
    // The header (undo/redo, snapshots, settings, preset bar), before the tooltip area.
    std::unique_ptr<ZorHeader> headerStrip;
    ZorTooltipArea tooltipArea;
    keldane::ControlAttachments attachments;
    KeldaneDigital::UILoading::RadioButtonGroup* modeGroup = nullptr;
    ZorNeedle* needle = nullptr;
    keldane::VuMeterClient vu;
    std::unique_ptr<ParamWatcher> inOutWatcher, modeWatcher;
    std::array<juce::Slider*, 3> knobs {};
    std::array<juce::String, 3> paramIds { "drive", "mix", "output" };
    std::array<std::unique_ptr<ValueReadout>, 3> readouts;
    std::array<std::unique_ptr<ParamWatcher>, 3> readoutWatchers;
    std::array<std::unique_ptr<KnobPress>, 3> knobPresses;
    bool readoutsEnabled = false;
    int pressedKnob = -1;
    std::array<bool, 3> readoutVisible {};
    int hoverKnob = -1;
    int hoverMs = 0;
    int hoverShown = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorMainPanel)
};
} // namespace zor
