#pragma once
// The strip along the top of the main panel: undo and redo, snapshots A and B with the
// copy between them, the settings button and the preset display. The seven buttons come
// from the layout ("Button1 Buttons" .. "Button7 Buttons"); the header finds and wires
// them, creates the preset display and owns the preset bar behind it.
//
//   auto header = std::make_unique<zor::ZorHeader> (processor, panel, loader, tooltips);
//   header->onSettings = [&] { editor.showMainMenu(); };
//
// A 10 Hz refresh keeps the buttons' enablement, the slot toggles, the copy buttons and
// the display in step with the state. Registers the "preset-…" and "menu-rows" test
// commands for as long as it lives.

#include "plugin/PluginProcessor.h"
#include "ui/header/PresetBarController.h"
#include "ui/header/PresetScreen.h"
#include "ui/panel/ProductWidgets.h"
#include "ui/panel/TooltipStore.h"

#include "kd_ui_loader/UILoader.h"

namespace zor
{
class ZorHeader : public juce::Timer
{
public:
    static constexpr int kPresetX = 939, kPresetY = 114, kPresetW = 554, kPresetH = 69;
    static constexpr int kMenuTop = 193;

    ZorHeader (ZorProcessor& processor, juce::Component& panel, KeldaneDigital::UILoading::UILoader& loader,
               const TooltipStore& tooltips);
    ~ZorHeader() override;

    std::function<void()> onSettings;

    /** The named layout button, or a hidden stand-in (never null). */
    juce::Button* button (const juce::String& elementName);
    ZorImageButton* slotButton (int slot);
    juce::Button* findButton (const juce::String& elementName);
    bool slotBlinking (int slot);

    void refresh();
    void undo() { stepHistory (-1); }
    void redo() { stepHistory (1); }
    void copySlot (int source, int target);

    keldane::PresetBarController& presetBar() noexcept { return bar; }
    keldane::PresetScreen& presetScreen() noexcept { return *screen; }

    void timerCallback() override { refresh(); }

private:
    void wire (const juce::String& element, const juce::String& key, const juce::String& title, std::function<void()> action);
    void stepHistory (int direction);
    int currentUndoCount (bool redoList) const;
    void registerTestCommands();

    ZorProcessor& processor;
    keldane::PresetBarController bar;
    KeldaneDigital::UILoading::UILoader& loader;
    const TooltipStore& tooltips;
    std::unique_ptr<keldane::PresetScreen> screen;
    juce::TextButton fallbackButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorHeader)
};
} // namespace zor
