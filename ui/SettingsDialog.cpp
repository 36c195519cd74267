// The product's settings card, opened from the main menu's "Settings".

#include "ui/PluginEditor.h"
#include "ui/standalone/StandaloneOnly.h"

namespace
{
using keldane::SettingsSwitch;

// Binds a switch row directly to a bool field. Both lambdas hold a reference to the field, so the
// field must outlive the card holding the row. set passes an empty second argument.
SettingsSwitch fieldRow (const char* label, keldane::Field<bool>& field, const char* tipKey)
{
    SettingsSwitch row;
    row.label = label;
    row.get = [&field] { return field.get(); };
    row.set = [&field] (bool on) { field.set (on, {}); };
    row.tipKey = tipKey;
    return row;
}

/** A switch with a "Make default" link that stores its value for new instances. */
SettingsSwitch defaultableRow (const char* label, keldane::Field<bool>& field, keldane::Field<bool>& newInstanceDefault,
                               const char* tipKey)
{
    // Extends fieldRow. isDefault is true while the live value equals the stored new-instance
    // value, and makeDefault copies the live value into that stored field.
    auto row = fieldRow (label, field, tipKey);
    row.isDefault = [&field, &newInstanceDefault] { return field.get() == newInstanceDefault.get(); };
    row.makeDefault = [&field, &newInstanceDefault] { newInstanceDefault.set (field.get(), {}); };
    return row;
}
} // namespace

// Sizes the window for the layout's default scale: the content width at that scale plus the right
// band beside it, with the height derived from that width.
void ZorEditor::applyDefaultSize()
{
    const auto s = sizing();
    const int width = layout.widthAt (layout.defaultScale);
    // applyingStartSize is true only during setSize and returns to its previous value when this
    // scope ends.
    const juce::ScopedValueSetter<bool> applying (applyingStartSize, true);
    setSize (width + s.rightBand(), s.windowHeightFor (width));
}

// Builds the spec (a Display and a Processing section, a reset action and an optional audio
// action) and returns the card that showSettings opens. A given audioSettings value overrides the
// device check.
keldane::SettingsCard* ZorEditor::openSettings (std::optional<bool> audioSettings)
{
    auto& state = processor.state;
    auto& memory = state.windowSize;

    SettingsSwitch windowRow;
    windowRow.label = "Window Size";
    windowRow.tipKey = "settings.windowSize";
    windowRow.valueText = [this] { return juce::String (getWidth()) + " " + juce::String::charToString (0x00d7) + " " + juce::String (getHeight()); };
    // With a stored width, the window is default only when the current width equals it. With none
    // (stored 0 or less), it is default when the current width equals defaultWidth; e.g. stored 0,
    // current 800, default 800 gives true.
    windowRow.isDefault = [&memory]
    {
        const int stored = memory.windowWidth.get();
        return stored > 0 ? stored == memory.currentWidth : memory.currentWidth == memory.defaultWidth;
    };
    windowRow.makeDefault = [&memory]
    {
        // A current width of zero or less is never stored, so the stored width stays either
        // positive or unset.
        if (memory.currentWidth > 0)
            memory.windowWidth.set (memory.currentWidth, {});
    };

    keldane::SettingsSpec spec;
    spec.title = "Settings";
    spec.makeDefaultTipKey = "settings.makeDefault";
    spec.sections.push_back ({ "Display", { fieldRow ("Tooltips", state.tooltips, "settings.tooltips"),
                                             fieldRow ("Show Values", state.showValues, "settings.showValues"),
                                             windowRow } });
    spec.sections.push_back ({ "Processing",
                               { defaultableRow ("Low Latency / CPU Mode", state.resampling, state.lowLatencyModeDefault, "settings.lowLatencyMode"),
                                 defaultableRow ("Full Quality Exports", state.fullQualityExports, state.fullQualityOffline,
                                                 "settings.fullQualityExports") } });
    // Resets the state to its defaults, then resizes the window to the default scale.
    spec.textAction = keldane::SettingsAction { "Reset Defaults", [this] { processor.state.resetDefaults(); applyDefaultSize(); },
                                                "settings.resetDefaults" };

    // Offered by default only when a standalone program handed over its device (never in the plug-in).
    if (audioSettings.value_or (keldane::StandaloneBridge::get().deviceManager != nullptr))
    {
        // The action may run after the editor is deleted; the SafePointer is then null and the
        // click does nothing.
        juce::Component::SafePointer<ZorEditor> safe (this);
        spec.action = keldane::SettingsAction { "Audio Settings...", [safe]
                                                {
                                                    if (safe != nullptr)
                                                        keldane::showAudioSettings (safe->dialogContainer());
                                                },
                                                "settings.audio" };
    }

    // Each row's tipKey is looked up in the tooltip store's "en" descriptions.
    spec.tipText = [this] (const juce::String& key) { return tooltipStore.description (key, "en"); };
    return keldane::showSettings (dialogContainer(), std::move (spec), {});
}
