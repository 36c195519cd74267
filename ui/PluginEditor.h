#pragma once
// The plug-in's editor: one 2430 × 950 design canvas scaled as a whole (opening at
// 972 × 380), holding the main panel, with the tooltip texts, the "tooltips" and
// "showValues" settings applied live, the main menu and the editor's developer
// commands ("tooltip-for", "needle", "meter").
//
//   auto* editor = processor.createEditor();   // a ZorEditor; the host owns it
//
// Help texts show in the panel's tooltip area (the tooltip display), notices as
// alerts over the editor (the notice display). The header (undo/redo, snapshots,
// settings button, preset bar) and the dialogs behind the main menu join through the
// hooks below as they are built; without them the editor simply leaves them out.

#include "plugin/PluginProcessor.h"
#include "ui/kit/CanvasEditor.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/NoticeDisplay.h"
#include "ui/kit/SettingsCard.h"
#include "ui/kit/TooltipDisplay.h"
#include "ui/standalone/StandaloneOnly.h"
#include "ui/panel/TooltipStore.h"
#include "ui/panel/ZorMainPanel.h"

class ZorEditor : public keldane::CanvasEditor<zor::ZorMenuLookAndFeel>
{
public:
    explicit ZorEditor (ZorProcessor& processor);
    ~ZorEditor() override;

    static keldane::CanvasLayout canvasLayout();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    int getControlParameterIndex (juce::Component& c) override;
    void canvasResized() override;

    /** Sets the "tooltips" / "showValues" fields; their observers apply the change. */
    void setTooltipsEnabled (bool enabled);
    void setValueReadoutsEnabled (bool enabled);
    void applyValueReadouts (bool enabled) { mainPanel.setValueReadoutsEnabled (enabled); }
    void applyTooltips (bool enabled);
    keldane::TooltipDisplay* tooltips() noexcept { return tooltipDisplay ? &*tooltipDisplay : nullptr; }

    /** The main menu behind the header's settings button: About, User Manual, See Our
        Products, Settings. Opens under the button, right-aligned with it. */
    void showMainMenu();

    /** Hooks of the pieces built later (dialog layer actions). Unset: the entry does nothing. */
    std::function<void()> showAboutDialog, openUserManual;
    std::function<void (std::optional<bool>)> showSettingsDialog;

    /** The settings card: Display (tooltips, values, window size) and Processing (low
        latency / CPU mode, full-quality exports), with "Reset Defaults". With a value,
        audioSettings decides whether "Audio Settings..." is offered; without one it is
        offered only in a standalone program (never in the plug-in). */
    keldane::SettingsCard* openSettings (std::optional<bool> audioSettings);
    /** Writes "Zorelle Ririv diagnostics <local time>.txt" into Downloads (else the desktop)
        and shows its folder; "Export failed" on a write error. */
    void exportDiagnostics();
    /** The same into a given folder; returns the file written, or the empty file. */
    juce::File exportDiagnosticsTo (const juce::File& folder);
    static juce::String diagnosticsFileName (juce::Time when);

    /** The window's default size (972 × 380 for the product), as when it first opened. */
    void applyDefaultSize();

    zor::ZorMainPanel& panel() noexcept { return mainPanel; }
    const zor::TooltipStore& tooltipTexts() const noexcept { return tooltipStore; }
    keldane::NoticeDisplay* notices() noexcept { return noticeDisplay.get(); }

private:
    void registerDevCommands();

    ZorProcessor& processor;
    keldane::ControlAttachments attachments;
    zor::TooltipStore tooltipStore;
    zor::ZorMainPanel mainPanel;
    std::unique_ptr<keldane::NoticeDisplay> noticeDisplay;
    // Standalone program only: the muted-input strip and the first-focus timer.
    std::unique_ptr<keldane::MutedInputWarning> mutedWarning;
    keldane::KeyboardNav keyboardNav;
    std::optional<keldane::TooltipDisplay> tooltipDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorEditor)
};
