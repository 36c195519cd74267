/*
 * Builds the editor around the main panel on a canvas that scales as a whole, and keeps the panel
 * in step with the processor's "tooltips" and "showValues" state fields through their onChange
 * observers. The constructor wires the header's settings button to the main menu, sets the dialog
 * hooks and registers the developer commands. The destructor clears those observers and removes
 * the commands by name, because each of them captures this editor. Dialogs, menus and the
 * muted-input strip all sit on the canvas and follow its scale.
 */
#include "ui/PluginEditor.h"

#include "plugin/BuildInfo.h"
#include "plugin/DevCommands.h"

#include "ZorManual.h"
#include "ui/about/AboutPanel.h"
#include "ui/about/UserManual.h"
#include "ui/header/OpenForUser.h"
#include "ui/kit/Menu.h"
#include "ui/kit/TestId.h"

namespace
{
using keldane::e2e::DevCommands;

// Every name registered in registerDevCommands must be listed here too, because the destructor
// removes commands only by these names; a command missing from this list would keep a lambda that
// points at a destroyed editor.
const char* const kDevCommandNames[] = { "tooltip-for", "needle", "meter" };

/** Depth first, a component before its children: the first with that test id. */
juce::Component* findByTestId (juce::Component& from, const juce::String& id)
{
    // The node itself is tested before its children, so a parent wins over a descendant with the
    // same id; nullptr means nothing in the subtree matched.
    if (keldane::e2e::testId (from) == id)
        return &from;
    for (auto* child : from.getChildren())
        if (auto* found = findByTestId (*child, id))
            return found;
    return nullptr;
}
} // namespace

// The design size matches the panel art's 2430 × 950 design pixels, and asset density 2 matches
// art drawn at twice size; the user can scale between 0.6 and 4.0.
keldane::CanvasLayout ZorEditor::canvasLayout()
{
    keldane::CanvasLayout layout;
    layout.designWidth = 2430;
    layout.designHeight = 950;
    layout.margin = 0;
    layout.assetDensity = 2.0f;
    layout.defaultScale = 0.8f;
    layout.minScale = 0.6f;
    layout.maxScale = 4.0f;
    layout.background = juce::Colour (0xff000000);
    return layout;
}

// Members are built in declaration order, so tooltipStore is filled from the built-in CSV by the
// immediately invoked lambda before mainPanel, which receives it, is constructed.
ZorEditor::ZorEditor (ZorProcessor& p)
    : CanvasEditor (p, attachments, canvasLayout(), &p.state.windowSize),
      processor (p),
      attachments (p.parameters),
      tooltipStore ([] {
          zor::TooltipStore store;
          store.loadFromCsv (zor::TooltipStore::builtInCsv());
          return store;
      }()),
      mainPanel (p, tooltipStore)
{
    // Tooltips show in the panel's own area, never as the framework's floating window.
    tooltipWindow.reset();

    // The panel covers the whole surface; focus order 1 puts the surface first when keyboard focus
    // moves.
    auto& surface = getSurface();
    surface.addAndMakeVisible (mainPanel);
    mainPanel.setBounds (surface.getLocalBounds());
    surface.setExplicitFocusOrder (1);

    setDialogsOverWholeWindow (false);
    // The header can be absent, and then nothing here opens the main menu.
    if (auto* header = mainPanel.header())
        header->onSettings = [this] { showMainMenu(); };
    showSettingsDialog = [this] (std::optional<bool> audio) { openSettings (audio); };
    showAboutDialog = [this] { keldane::showAbout (dialogContainer(), &processor, [this] { exportDiagnostics(); }); };
    openUserManual = [] { keldane::userManual::open ("Zorelle Ririv", ZorManual::ZorelleRirivManual_pdf, (size_t) ZorManual::ZorelleRirivManual_pdfSize); };
    registerDevCommands();
    setTitle ("Zorelle Ririv");

    // The observers handle later changes; the two calls below apply the current values once so the
    // panel matches the stored state from the start.
    processor.state.tooltips.onChange = [this] (bool on) { applyTooltips (on); };
    processor.state.showValues.onChange = [this] (bool on) { mainPanel.setValueReadoutsEnabled (on); };
    applyTooltips (processor.state.tooltips.get());
    mainPanel.setValueReadoutsEnabled (processor.state.showValues.get());

    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    keldane::e2e::setTestId (*this, "editor");
    // The warning exists only when the standalone bridge has a device manager; addChildComponent
    // leaves it hidden, and canvasResized places it.
    if (keldane::StandaloneBridge::get().deviceManager)
    {
        mutedWarning = std::make_unique<keldane::MutedInputWarning>();
        mutedWarning->setTitle ("Input muted");
        keldane::e2e::setTestId (*mutedWarning, "mutedWarning");
        addChildComponent (*mutedWarning);
    }
    keyboardNav.target = this;
    // The 50 ms keyboard-navigation timer runs only in the standalone wrapper.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        keyboardNav.startTimer (50);
    openCanvas();

    // Last: it takes over delivery from the message centre and shows what waits at once.
    noticeDisplay = std::make_unique<keldane::NoticeDisplay> (processor.notices, *this);
}

ZorEditor::~ZorEditor()
{
    // The observers are cleared first because their lambdas capture this editor, so a state change
    // during teardown cannot reach it.
    processor.state.tooltips.onChange = nullptr;
    processor.state.showValues.onChange = nullptr;
    for (auto* name : kDevCommandNames)
        DevCommands::instance().remove (name);
    tooltipDisplay.reset();
    noticeDisplay.reset();   // hands undelivered notices back to the message centre
}

void ZorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

bool ZorEditor::keyPressed (const juce::KeyPress& key)
{
    // Cmd+Shift+I (Ctrl+Shift+I off macOS) is ours; every other key goes on to the host.
    return key == juce::KeyPress ('i', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

// The search climbs from the given component through its parents, so a child inside an attached
// control reports that control's parameter index; -1 means no ancestor is attached.
int ZorEditor::getControlParameterIndex (juce::Component& c)
{
    const auto& map = mainPanel.controlAttachments().parameterIndex;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (auto it = map.find (p); it != map.end())
            return it->second;
    return -1;
}

void ZorEditor::canvasResized()
{
    // The strip is brought forward and sized to 56 design units times the canvas scale, so at
    // scale 0.8 it is 45 px tall (44.8 rounded); the dialog layer is raised after it so that
    // dialogs stay on top.
    if (mutedWarning != nullptr)
    {
        mutedWarning->toFront (false);
        mutedWarning->setBounds (0, 0, getWidth(), juce::roundToInt (56.0f * canvasScale));
    }
    getDialogLayer().toFront (false);
}

void ZorEditor::setTooltipsEnabled (bool enabled)
{
    // This only writes the state field; the observer set in the constructor then calls
    // applyTooltips.
    processor.state.tooltips.set (enabled, {});
}

void ZorEditor::setValueReadoutsEnabled (bool enabled)
{
    processor.state.showValues.set (enabled, {});
}

void ZorEditor::applyTooltips (bool enabled)
{
    // Made the first time either way, so switching tips on later only enables it.
    if (! tooltipDisplay)
    {
        tooltipDisplay.emplace (*this, mainPanel, mainPanel.tooltipAreaComponent(), 500);
        tooltipDisplay->resolver = [this] (const juce::String& key) { return tooltipStore.description (key, "en"); };
    }
    // Disabling keeps the display object, so the next enable reuses it and its English resolver.
    tooltipDisplay->setEnabled (enabled);
}

void ZorEditor::showMainMenu()
{
    auto* header = mainPanel.header();
    // Without a header there is no anchor button, so the menu is not shown.
    if (header == nullptr)
        return;
    // The header's settings button, or its hidden stand-in when the layout lacks it: either
    // way the menu opens on the canvas, where it is placed below.
    auto* settingsButton = header->button ("Button7 Buttons");

    keldane::Menu<int> menu;
    menu.action ("About", [this] { if (showAboutDialog) showAboutDialog(); }, true, false, {});
    menu.action ("User Manual", [this] { if (openUserManual) openUserManual(); }, true, false, {});
    menu.action ("See Our Products", [] { keldane::platform::openForUser (keldane::buildInfo().websiteUrl); }, true, false, {});
    // Marks only the node just added, "See Our Products", as external.
    menu.nodes.back().external = true;
    menu.separator();
    menu.action ("Settings", [this] { if (showSettingsDialog) showSettingsDialog (std::nullopt); }, true, false, {});
    // The result callback ignores the choice because each action runs its own lambda. Right edge
    // 2361 is the settings button's right edge in the art (2265 + 96), which keeps the menu
    // right-aligned with it.
    menu.showAsync (settingsButton, [] (const int&) {}, menuStyle(), menuContainer());
    keldane::placeOpenMenu (getSurface(), 197, std::nullopt, 2361);
}

void ZorEditor::registerDevCommands()
{
    auto& registry = DevCommands::instance();
    // In-process only: the table is reachable from this program's own code, nothing else.
    registry.add ("tooltip-for", [this] (const juce::String& id) {
        // An unknown id replies false; a known control replies true with empty text while the
        // tooltip display has not been built yet.
        auto* c = findByTestId (*this, id);
        if (c == nullptr)
            return DevCommands::Reply { false, "no such control" };
        return DevCommands::Reply { true, tooltipDisplay ? tooltipDisplay->tipFor (c) : juce::String() };
    });
    registry.add ("needle", [this] (const juce::String&) {
        // The needle ratio is sent with four decimals.
        return DevCommands::Reply { true, juce::String (mainPanel.needleRatio(), 4) };
    });
    registry.add ("meter", [this] (const juce::String&) {
        // A missing "drive" parameter reports 0 rather than failing the command.
        auto* drive = processor.parameters.getRawParameterValue ("drive");
        return DevCommands::Reply { true, "offset=" + juce::String (processor.state.meterRefOffsetDb.value, 2)
                                              + " comp=" + juce::String (processor.state.meterDriveCompDb.value, 2)
                                              + " drive01=" + juce::String (drive != nullptr ? drive->load() : 0.0f, 4) };
    });
}
