/*
 * Builds the header around layout buttons found by element name and a PresetScreen attached to the
 * header's own PresetBarController, then keeps them in step with the processor's state. The
 * constructor sets the preset bar's menu options, places and wires the screen and the seven
 * buttons, registers the test commands and starts a 10 Hz timer. Each refresh() sets button
 * enablement, slot toggles and copy-button visibility, then updates the screen. Undo, redo, slot
 * and copy actions change processor.state and call refresh() at once. The destructor stops the
 * timer and removes every registered test command, since their callbacks capture this header.
 */
#include "ui/header/ZorHeader.h"

#include "plugin/DevCommands.h"
#include "ui/kit/Menu.h"
#include "ui/kit/TestId.h"

namespace zor
{
namespace
{
using keldane::e2e::DevCommands;

// Must list every name that registerTestCommands adds, so the destructor removes them all; the
// nine names here match the nine registrations.
const char* const kCommandNames[] = { "preset-menu", "preset-label", "menu-rows", "preset-save", "preset-rename",
                                      "preset-dir", "preset-load", "preset-delete", "preset-missing" };

// Joins the labels of every entry in the menu registry with '|', e.g. rows Save and Save As give
// "Save|Save As".
juce::String openMenuRows()
{
    juce::StringArray labels;
    for (const auto& e : keldane::e2e::MenuRegistry::instance().entries)
        labels.add (e.label);
    return labels.joinIntoString ("|");
}
} // namespace

ZorHeader::ZorHeader (ZorProcessor& p, juce::Component& panel, KeldaneDigital::UILoading::UILoader& l, const TooltipStore& t)
    : processor (p), bar (p.presets), loader (l), tooltips (t)
{
    bar.showRename = false;
    bar.showDelete = false;
    bar.showImportExport = false;
    // Set Default is offered in every plugin format except AAX.
    bar.showSetDefault = processor.wrapperType != juce::AudioProcessor::wrapperType_AAX;
    bar.showInitPatch = false;
    bar.showFavourites = false;
    bar.showDefaultPreset = true;
    bar.userSectionLabel = "User Presets";
    bar.menuMatchesWidth = true;

    screen = std::make_unique<keldane::PresetScreen> ("preset");
    screen->setBounds (kPresetX, kPresetY, kPresetW, kPresetH);
    screen->attach (bar);
    screen->leftArrowInset = 0.34f;
    screen->repaint();
    // After the menu opens, walks up from the screen's parent and stops at the first ancestor
    // where placeOpenMenu reports success. It passes kMenuTop, 10 below the display's bottom edge
    // (114 + 69 = 183).
    screen->onMenuShown = [this]
    {
        for (auto* c = screen->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (keldane::placeOpenMenu (*c, kMenuTop, std::nullopt, std::nullopt))
                break;
    };
    keldane::e2e::setTestId (*screen, "preset");
    screen->setTooltip (tooltips.description ("preset", "en"));
    panel.addAndMakeVisible (*screen);

    wire ("Button1 Buttons", "undo", "Undo", [this] { undo(); });
    wire ("Button2 Buttons", "redo", "Redo", [this] { redo(); });
    wire ("Button3 Buttons", "slotA", "Snapshot A", [this] { processor.state.setActiveSlot (0); refresh(); });
    wire ("Button6 Buttons", "slotB", "Snapshot B", [this] { processor.state.setActiveSlot (1); refresh(); });
    // Only the snapshot buttons are toggleable; refresh() decides which one is on.
    for (auto* name : { "Button3 Buttons", "Button6 Buttons" })
        if (auto* b = findButton (name))
            b->setToggleable (true);
    wire ("Button4 Buttons", "copyToB", "Copy A to B", [this] { copySlot (0, 1); });
    wire ("Button5 Buttons", "copyToA", "Copy B to A", [this] { copySlot (1, 0); });
    wire ("Button7 Buttons", "settings", "Settings", [this] { if (onSettings) onSettings(); });

    registerTestCommands();
    refresh();
    // Polls at 10 Hz so that state changes the header did not make itself still reach the buttons
    // and the display.
    startTimerHz (10);
}

ZorHeader::~ZorHeader()
{
    // Stops the timer first so no refresh runs while the header is torn down.
    stopTimer();
    for (auto* name : kCommandNames)
        DevCommands::instance().remove (name);
}

juce::Button* ZorHeader::findButton (const juce::String& elementName)
{
    auto it = loader.componentsByName.find (elementName);
    // Returns null when the element is absent or is not a juce::Button.
    return it != loader.componentsByName.end() ? dynamic_cast<juce::Button*> (it->second) : nullptr;
}

juce::Button* ZorHeader::button (const juce::String& elementName)
{
    if (auto* b = findButton (elementName))
        return b;
    // The hidden fallbackButton lets callers use the result without a null check.
    return &fallbackButton;
}

ZorImageButton* ZorHeader::slotButton (int slot)
{
    // Slot 0 maps to snapshot A's button and any other slot to snapshot B's; the result is null if
    // that button is not a ZorImageButton.
    return dynamic_cast<ZorImageButton*> (findButton (slot == 0 ? "Button3 Buttons" : "Button6 Buttons"));
}

bool ZorHeader::slotBlinking (int slot)
{
    auto* b = slotButton (slot);
    return b != nullptr && b->blinkTogglesLeft > 0;
}

void ZorHeader::wire (const juce::String& element, const juce::String& key, const juce::String& title, std::function<void()> action)
{
    auto* b = findButton (element);
    // A layout without this element leaves the action unwired, with no error.
    if (b == nullptr)
        return;
    b->onClick = std::move (action);
    b->setTitle (title);
    b->setTooltip (tooltips.description (key, "en"));
    keldane::e2e::setTestId (*b, key);
}

//==============================================================================
void ZorHeader::stepHistory (int direction)
{
    auto& state = processor.state;
    int n = 0;
    {
        // Reads the undo count under the state's lock; the jump itself runs outside the lock.
        const juce::ScopedLock lock (state.getLock());
        n = state.undoCount();
    }
    // Jumps to the undo count plus direction: with 3 undo steps, undo asks for 2 and redo for 4.
    state.jumpTo (n + direction);
    refresh();
}

void ZorHeader::copySlot (int source, int target)
{
    // The undo label depends only on source: 0 gives "Copy A to B", and anything else gives "Copy
    // B to A".
    processor.state.copySlot (source, target, source == 0 ? "Copy A to B" : "Copy B to A");
    refresh();
    if (auto* b = slotButton (target))
        b->startBlink (4, 120);
}

void ZorHeader::refresh()
{
    auto& state = processor.state;
    const int active = state.getActiveSlot();
    if (auto* b = findButton ("Button1 Buttons"))
        b->setEnabled (state.undoCount() > 0);
    if (auto* b = findButton ("Button2 Buttons"))
        b->setEnabled (state.redoCount() > 0);
    if (auto* b = findButton ("Button3 Buttons"))
        b->setToggleState (active == 0, juce::dontSendNotification);
    if (auto* b = findButton ("Button6 Buttons"))
        b->setToggleState (active == 1, juce::dontSendNotification);
    // Only one copy button shows at a time: with A active, only Copy A to B; with B active, only
    // Copy B to A.
    if (auto* b = findButton ("Button4 Buttons"))
        b->setVisible (active == 0);
    if (auto* b = findButton ("Button5 Buttons"))
        b->setVisible (active == 1);
    // Also runs from the timer, so the display's label, warning and menu-close state refresh at 10
    // Hz.
    screen->update();
}

//==============================================================================
void ZorHeader::registerTestCommands()
{
    auto& registry = DevCommands::instance();
    auto& manager = processor.presets;

    registry.add ("preset-menu", [this] (const juce::String& arg) {
        // Opens the menu the same way a click would, then searches each ancestor's children for a
        // visible component named "menu".
        if (screen->onOpen)
            screen->onOpen();
        for (auto* c = screen->getParentComponent(); c != nullptr; c = c->getParentComponent())
            for (auto* child : c->getChildren())
                if (child->getName() == "menu" && child->isVisible())
                {
                    if (arg == "rows")
                        return DevCommands::Reply { true, openMenuRows() };
                    // Replies with the menu's bounds, spaces turned into commas, e.g. "10 20 300
                    // 400" becomes "10,20,300,400".
                    return DevCommands::Reply { true, child->getBounds().toString().replaceCharacter (' ', ',') };
                }
        return DevCommands::Reply { false, "no menu open after opening it" };
    });
    registry.add ("preset-label", [this] (const juce::String&) { return DevCommands::Reply { true, screen->shownText() }; });
    registry.add ("menu-rows", [] (const juce::String&) { return DevCommands::Reply { true, openMenuRows() }; });
    registry.add ("preset-save", [this, &manager] (const juce::String& name) {
        // Replies with the new current name on success, otherwise with the error message.
        auto r = manager.saveAs (name, {});
        refresh();
        return DevCommands::Reply { r.wasOk(), r.wasOk() ? manager.current().name : r.getErrorMessage() };
    });
    registry.add ("preset-rename", [this, &manager] (const juce::String& name) {
        auto r = manager.renameCurrent (name);
        refresh();
        return DevCommands::Reply { r.wasOk(), r.wasOk() ? manager.current().name : r.getErrorMessage() };
    });
    registry.add ("preset-dir", [&manager] (const juce::String&) {
        return DevCommands::Reply { true, manager.getStore().productDir().getChildFile ("User Presets").getFullPathName() };
    });
    registry.add ("preset-missing", [&manager] (const juce::String&) {
        return DevCommands::Reply { true, manager.current().origin == keldane::PresetManager::orphan ? "1" : "0" };
    });
    registry.add ("preset-delete", [this, &manager] (const juce::String&) {
        auto r = manager.deleteCurrent();
        refresh();
        return DevCommands::Reply { r.wasOk(), r.getErrorMessage() };
    });
    registry.add ("preset-load", [this, &manager] (const juce::String& name) {
        auto& store = manager.getStore();
        // Builds a user preset id from the file the store maps the name to; a zero code from
        // loadInternal counts as success.
        const keldane::PresetId id { keldane::PresetId::user, store.pathForFile (store.fileForName (name, {})) };
        const int code = manager.loadInternal (id);
        refresh();
        return DevCommands::Reply { code == 0, manager.current().name };
    });
}
} // namespace zor
