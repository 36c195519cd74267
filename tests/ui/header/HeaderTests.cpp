// The header on the real processor and state: undo/redo and snapshot buttons, the preset
// menu rows as the test commands read them, the save-as dialog chain, the missing-file
// watch, the preset display's zones and keys, the main menu behind the settings button, and
// the editor rendered with the header.

#include "../panel/PanelTestSupport.h"

#include "plugin/DevCommands.h"
#include "ui/PluginEditor.h"
#include "ui/header/OpenForUser.h"
#include "ui/header/ZorHeader.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/Menu.h"
#include "ui/kit/TextTrim.h"
#include "ui/kit/TestId.h"

#include <gtest/gtest.h>

using namespace zr_ui_test;
using keldane::e2e::DevCommands;

namespace
{
void collectDialogs (juce::Component& c, std::vector<keldane::Dialog*>& out)
{
    // Only visible dialogs whose parent is also visible count, so dialogs left hidden or detached
    // after closing are skipped. The walk is depth-first, the parent before its children.
    if (auto* d = dynamic_cast<keldane::Dialog*> (&c); d != nullptr && d->isVisible() && d->getParentComponent() != nullptr && d->getParentComponent()->isVisible())
        out.push_back (d);
    for (auto* child : c.getChildren())
        collectDialogs (*child, out);
}

/** The open in-editor popup on the canvas, or null. */
juce::Component* openMenuOn (juce::Component& surface)
{
    // Looks only at the surface's direct children, for a visible one named "menu".
    for (auto* c : surface.getChildren())
        if (c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

/** Notes each row the popup's look-and-feel draws: its text, or "-" for a separator. */
struct RowRecorder : zor::ZorMenuLookAndFeel
{
    RowRecorder() : zor::ZorMenuLookAndFeel (1.0f) {}
    // Keeps the text of the last item it was asked to draw, then draws it as usual. This only
    // records anything while the recorder is the popup's look-and-feel.
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcut, const juce::Drawable* icon, const juce::Colour* colour) override
    {
        drawn = isSeparator ? juce::String ("-") : text;
        zor::ZorMenuLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                    text, shortcut, icon, colour);
    }
    juce::String drawn;
};

/** The popup's rows top to bottom as they are drawn: a custom row by its label. */
juce::StringArray popupRows (juce::Component& popup, RowRecorder& recorder)
{
    // Visible children are sorted top to bottom. An item whose first child is a TipMenuItem gives
    // that item's label. Every other item is painted into a throwaway image with drawn preset to
    // "?", so an item that draws nothing reads as "?".
    std::vector<juce::Component*> items;
    for (auto* c : popup.getChildren())
        if (c->isVisible())
            items.push_back (c);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    juce::StringArray rows;
    for (auto* item : items)
    {
        if (auto* custom = item->getNumChildComponents() > 0 ? dynamic_cast<keldane::detail::TipMenuItem*> (item->getChildComponent (0)) : nullptr)
        {
            rows.add (custom->label);
            continue;
        }
        recorder.drawn = "?";
        juce::Image image (juce::Image::ARGB, juce::jmax (1, item->getWidth()), juce::jmax (1, item->getHeight()), true);
        juce::Graphics g (image);
        item->paintEntireComponent (g, false);
        rows.add (recorder.drawn);
    }
    return rows;
}

keldane::SettingsCard* openSettingsCard (juce::Component& c)
{
    // The first visible card with a parent, found depth-first.
    if (auto* card = dynamic_cast<keldane::SettingsCard*> (&c); card != nullptr && card->isVisible() && card->getParentComponent() != nullptr)
        return card;
    for (auto* child : c.getChildren())
        if (auto* found = openSettingsCard (*child))
            return found;
    return nullptr;
}

// Prompts and confirmations list Cancel first: the accepting button is the second.
constexpr int kAccept = 1;

struct Header : ::testing::Test
{
    juce::File folder = juce::File::createTempFile ("zrheader");
    std::unique_ptr<ZorProcessor> processor;
    std::unique_ptr<ZorEditor> editor;
    juce::StringArray opened;

    // A real processor is made in a temporary folder, and the desktop opener is replaced to record
    // what would be opened.
    void SetUp() override
    {
        folder.createDirectory();
        processor = std::make_unique<ZorProcessor> (folder);
        std::unique_ptr<juce::AudioProcessorEditor> e (processor->createEditor());
        editor.reset (dynamic_cast<ZorEditor*> (e.release()));
        ASSERT_NE (editor, nullptr);
        keldane::platform::opener() = [this] (const juce::String& what) { opened.add (what); return true; };
        ASSERT_NE (editor->panel().header(), nullptr);
    }
    void TearDown() override
    {
        // Any open popup is closed and the message loop allowed to finish before the editor goes,
        // then the processor; the global opener is cleared.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        editor.reset();
        processor.reset();
        keldane::platform::opener() = {};
        folder.deleteRecursively();
    }

    zor::ZorHeader& header() { return *editor->panel().header(); }
    keldane::PresetBarController& bar() { return header().presetBar(); }

    std::vector<keldane::Dialog*> dialogs()
    {
        // Pumping first lets dialogs that are shown asynchronously appear before the tree is
        // walked.
        pumpMessages (30);
        std::vector<keldane::Dialog*> out;
        collectDialogs (*editor, out);
        return out;
    }

    /** Opens the preset menu (which also settles where dialogs go), then closes it. */
    juce::String menuRows()
    {
        // The dev command opens the menu and replies with its rows joined by '|'. The menu is then
        // dismissed, so each call leaves no popup open.
        auto reply = DevCommands::instance().run ("preset-menu", "rows");
        EXPECT_TRUE (reply.ok) << reply.text;
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        return reply.text;
    }

    const keldane::e2e::MenuEntry* entry (const juce::String& label)
    {
        // Searches the registry that the last menu opening filled. The pointer stays valid only
        // until the registry is refilled.
        for (const auto& e : keldane::e2e::MenuRegistry::instance().entries)
            if (e.label == label)
                return &e;
        return nullptr;
    }

    void gestureOnDrive (float value)
    {
        // Begin, set and end, as a host would do it, so the change counts as one undo step and
        // marks the preset as changed.
        auto* p = processor->parameters.getParameter ("drive");
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
        pumpMessages (30);
    }
};

TEST_F (Header, PresetMenuRowsReadAsTheHeaderConfiguresThem)
{
    // The expected order is the default preset, each library preset as "section/name", the
    // placeholder for an empty user section, and then the five commands.
    juce::StringArray expected { "Default Preset" };
    for (const auto& p : processor->presets.getLibrary().scan())
        expected.add (p.section + "/" + p.name);
    expected.addArray ({ "User Presets/No Presets Saved Yet", "Save", "Save As...", "Revert To Saved", "Set As User Default",
                         "Open User Presets Folder" });
    EXPECT_EQ (menuRows(), expected.joinIntoString ("|"));

    // Long user names: 31 characters keep their ends, 30 show whole; a file that failed to load is disabled.
    const juce::String name31 = "Abcdefghijklmno-QRSTUVWXYZ12345", name30 = "Abcdefghijklmno-QRSTUVWXYZ1234";
    ASSERT_EQ (name31.length(), 31);
    ASSERT_TRUE (DevCommands::instance().run ("preset-save", name31).ok);
    ASSERT_TRUE (DevCommands::instance().run ("preset-save", name30).ok);
    const auto userDir = juce::File (DevCommands::instance().run ("preset-dir", {}).text);
    userDir.getChildFile ("Broken.zorpreset").replaceWithText ("not a preset");
    // The broken file fails to load, but it still gets a menu row.
    EXPECT_FALSE (DevCommands::instance().run ("preset-load", "Broken").ok);

    // Opening the menu again refills the registry with the saved files. With user presets now
    // present, the placeholder is gone.
    DevCommands::instance().run ("preset-menu", "rows");
    const auto trimmed = "User Presets/" + name31.substring (0, 15) + keldane::text::ellipsis() + name31.substring (17);
    ASSERT_NE (entry (trimmed), nullptr) << menuRows();
    ASSERT_NE (entry ("User Presets/" + name30), nullptr);
    ASSERT_NE (entry ("User Presets/Broken"), nullptr);
    EXPECT_FALSE (entry ("User Presets/Broken")->enabled);
    EXPECT_TRUE (entry ("User Presets/" + name30)->enabled);
    EXPECT_EQ (entry ("User Presets/No Presets Saved Yet"), nullptr);

    // "Open User Presets Folder" hands the folder to the desktop, as one path.
    entry ("Open User Presets Folder")->invoke();
    EXPECT_EQ (opened, juce::StringArray { userDir.getFullPathName() });
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (Header, SaveAsRefusedNameAlertsAndPromptsAgainAndOverwriteAsksFirst)
{
    menuRows();
    // An empty name opens the prompt filled with "Default".
    bar().savePresetAs ({});
    auto open = dialogs();
    ASSERT_EQ (open.size(), 1u);
    ASSERT_NE (open[0]->getInput(), nullptr);
    EXPECT_EQ (open[0]->getInput()->getText(), "Default");

    open[0]->getInput()->setText ("CON");
    // "CON" is refused. The prompt is replaced by an alert, which has no input.
    open[0]->finish (kAccept);
    open = dialogs();
    ASSERT_EQ (open.size(), 1u);
    EXPECT_EQ (open[0]->getInput(), nullptr) << "the refusal is an alert";
    // Closing the alert with button 0 reopens the prompt, holding the refused text.
    open[0]->finish (0);
    open = dialogs();
    ASSERT_EQ (open.size(), 1u);
    ASSERT_NE (open[0]->getInput(), nullptr);
    EXPECT_EQ (open[0]->getInput()->getText(), "CON") << "the prompt returns holding the refused text";
    open[0]->dismiss();
    EXPECT_TRUE (dialogs().empty());

    ASSERT_TRUE (DevCommands::instance().run ("preset-save", "Keep").ok);
    const auto file = processor->presets.getStore().fileForName ("Keep", {});
    const auto before = file.loadFileAsString();
    // Changing drive means any save would write different content, so the unchanged file shows
    // that nothing was written.
    gestureOnDrive (0.1f);

    bar().savePresetAs ("Keep");
    open = dialogs();
    ASSERT_EQ (open.size(), 1u);
    open[0]->finish (kAccept);
    // Accepting an existing name opens a confirmation instead of saving; dismissing it ends the
    // chain.
    open = dialogs();
    ASSERT_EQ (open.size(), 1u) << "overwriting asks first";
    EXPECT_EQ (open[0]->getInput(), nullptr);
    open[0]->dismiss();
    EXPECT_TRUE (dialogs().empty());
    EXPECT_EQ (file.loadFileAsString(), before) << "Cancel leaves the file untouched";
}

TEST_F (Header, DialogChainStopsWhenItsHostHasGone)
{
    auto host = std::make_unique<juce::Component>();
    // The host is destroyed after it is set. The chain must notice it is gone and open nothing.
    bar().setDialogHost (host.get());
    host.reset();
    bar().savePresetAs ({});
    EXPECT_TRUE (dialogs().empty());
}

TEST_F (Header, DeletedPresetFileShowsAsMissingAfterOneWatchTick)
{
    ASSERT_TRUE (DevCommands::instance().run ("preset-save", "Vanishing").ok);
    auto& screen = header().presetScreen();
    const auto normalTip = screen.getTooltip();
    EXPECT_EQ (DevCommands::instance().run ("preset-label", {}).text, "Vanishing");

    processor->presets.getStore().fileForName ("Vanishing", {}).deleteFile();
    // Calling timerCallback directly runs one watch tick without waiting for the timer, and
    // refresh then repaints the header.
    bar().watch().timerCallback();
    header().refresh();
    EXPECT_EQ (DevCommands::instance().run ("preset-missing", {}).text, "1");
    EXPECT_TRUE (screen.isMissing());
    EXPECT_EQ (screen.getTooltip(), juce::String (keldane::PresetBarController::kMissingTooltip));

    // Saving writes the file again, so the next tick clears the missing state and restores the
    // normal tooltip.
    bar().save();
    bar().watch().timerCallback();
    header().refresh();
    EXPECT_EQ (DevCommands::instance().run ("preset-missing", {}).text, "0");
    EXPECT_FALSE (screen.isMissing());
    EXPECT_EQ (screen.getTooltip(), normalTip);
}

TEST_F (Header, LabelFollowsTheSlotsPresetAndItsChanges)
{
    EXPECT_EQ (bar().labelText(), "Default Preset");
    gestureOnDrive (0.9f);
    // A gesture marks the preset as changed, which adds " *" to the label; saving under a name
    // shows that name without it.
    EXPECT_EQ (bar().labelText(), "Default Preset *");
    ASSERT_TRUE (DevCommands::instance().run ("preset-save", "Mine").ok);
    header().refresh();
    EXPECT_EQ (header().presetScreen().shownText(), "Mine");
}

TEST_F (Header, UndoRedoAndSnapshotButtonsDriveTheState)
{
    auto& h = header();
    // Buttons are looked up by their names in the loaded layout.
    auto* undo = h.findButton ("Button1 Buttons");
    auto* redo = h.findButton ("Button2 Buttons");
    auto* slotA = h.findButton ("Button3 Buttons");
    auto* copyToB = h.findButton ("Button4 Buttons");
    auto* copyToA = h.findButton ("Button5 Buttons");
    auto* slotB = h.findButton ("Button6 Buttons");
    ASSERT_TRUE (undo && redo && slotA && copyToB && copyToA && slotB);
    // While the layout holds the button, button and findButton return the same one.
    EXPECT_EQ (h.button ("Button7 Buttons"), h.findButton ("Button7 Buttons"));

    h.refresh();
    // A fresh state has no undo or redo history.
    EXPECT_FALSE (undo->isEnabled());
    EXPECT_FALSE (redo->isEnabled());

    auto* drive = processor->parameters.getParameter ("drive");
    const float start = drive->getValue();
    gestureOnDrive (0.95f);
    h.refresh();
    EXPECT_TRUE (undo->isEnabled());
    undo->triggerClick();
    pumpMessages (30);
    // Undo returns drive to its starting value and leaves nothing more to undo.
    EXPECT_NEAR (drive->getValue(), start, 1.0e-6);
    EXPECT_FALSE (undo->isEnabled());
    EXPECT_TRUE (redo->isEnabled());
    redo->triggerClick();
    pumpMessages (30);
    EXPECT_NEAR (drive->getValue(), 0.95f, 1.0e-6);

    // Slot A active: only the copy away from A is offered.
    EXPECT_TRUE (slotA->getToggleState());
    EXPECT_TRUE (copyToB->isVisible());
    EXPECT_FALSE (copyToA->isVisible());

    copyToB->triggerClick();
    pumpMessages (30);
    // Copying makes the target slot blink, with 4 toggles left, while the source does not blink.
    EXPECT_TRUE (h.slotBlinking (1));
    EXPECT_EQ (h.slotButton (1)->blinkTogglesLeft, 4);
    EXPECT_FALSE (h.slotBlinking (0));

    slotB->triggerClick();
    pumpMessages (30);
    EXPECT_EQ (processor->state.getActiveSlot(), 1);
    EXPECT_FALSE (slotA->getToggleState());
    EXPECT_TRUE (slotB->getToggleState());
    EXPECT_FALSE (copyToB->isVisible());
    EXPECT_TRUE (copyToA->isVisible());
    // B received A's state, so drive keeps the redone value after switching.
    EXPECT_NEAR (drive->getValue(), 0.95f, 1.0e-6) << "B holds the copy of A";

    copyToA->triggerClick();
    pumpMessages (30);
    EXPECT_EQ (h.slotButton (0)->blinkTogglesLeft, 4);

    int settingsRuns = 0;
    h.onSettings = [&] { ++settingsRuns; };
    // The settings button runs onSettings.
    h.findButton ("Button7 Buttons")->triggerClick();
    pumpMessages (30);
    EXPECT_EQ (settingsRuns, 1);
}

TEST_F (Header, EditorRendersWithHeaderAndPresetName)
{
    ASSERT_TRUE (DevCommands::instance().run ("preset-save", "Shown In The Header").ok);
    header().refresh();
    // Scaling by 2430 divided by the width renders the editor at one pixel per design pixel, the
    // units the header constants are measured in.
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2430.0f / (float) editor->getWidth());
    EXPECT_TRUE (writePng (image, "EditorWithHeader.png").existsAsFile());
    // The name is drawn in the display's light text colour somewhere inside its box.
    bool lit = false;
    // Scans the preset box's rows from x + 80 to x + 470 and stops at the first pixel brighter
    // than 0.6.
    for (int y = zor::ZorHeader::kPresetY; y < zor::ZorHeader::kPresetY + zor::ZorHeader::kPresetH && ! lit; ++y)
        for (int x = zor::ZorHeader::kPresetX + 80; x < zor::ZorHeader::kPresetX + 470 && ! lit; ++x)
            lit = image.getPixelAt (x, y).getBrightness() > 0.6f;
    EXPECT_TRUE (lit);
}

//==============================================================================
struct Screen : ::testing::Test
{
    keldane::PresetScreen screen { "preset" };
    juce::StringArray calls;

    void SetUp() override
    {
        // The screen is 554 by 69, so each arrow zone is a square as wide as the height at either
        // end.
        screen.setBounds (0, 0, 554, 69);
        screen.onLeft = [this] { calls.add ("left"); };
        screen.onRight = [this] { calls.add ("right"); };
        screen.onOpen = [this] { calls.add ("open"); };
    }
    // Sends the press and release straight to the handlers, without a peer.
    void click (int x, int releaseX)
    {
        screen.mouseDown (mouseAt (screen, { (float) x, 30.0f }, juce::ModifierKeys::leftButtonModifier));
        screen.mouseUp (mouseAt (screen, { (float) releaseX, 30.0f }, {}));
    }
};

TEST_F (Screen, ClickZonesAtTheArrowEdges)
{
    const int w = 554, h = 69;
    // The left zone is x < h, and the right zone is x > w - h. The four cases sit on both sides of
    // each edge: 68 is left, 69 and 485 open, and 486 is right.
    struct Case { int x; const char* action; } cases[] = { { h - 1, "left" }, { h, "open" }, { w - h, "open" }, { w - h + 1, "right" } };
    for (const auto& c : cases)
    {
        calls.clear();
        click (c.x, c.x);
        EXPECT_EQ (calls, juce::StringArray { c.action }) << "x = " << c.x;
    }
    calls.clear();
    // A release at 700 lies outside the 554-wide screen, so the press does nothing.
    click (300, 700);
    EXPECT_TRUE (calls.isEmpty()) << "a press released outside does nothing";
}

TEST_F (Screen, KeysStepAndOpen)
{
    EXPECT_TRUE (screen.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (screen.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // Return still opens with Shift held, while Escape is not handled.
    EXPECT_TRUE (screen.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (screen.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (calls, (juce::StringArray { "left", "right", "open" }));

    keldane::PresetScreen bare ("bare");
    // Return is reported as handled even when no callbacks are set.
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "handled even with nothing attached";
}
} // namespace

namespace
{
juce::Component* findTestId (juce::Component& from, const juce::String& id)
{
    if (keldane::e2e::testId (from) == id)
        return &from;
    for (auto* child : from.getChildren())
        if (auto* found = findTestId (*child, id))
            return found;
    return nullptr;
}

TEST_F (Header, SettingsCardResetDefaultsFromAWideWindow)
{
    auto& state = processor->state;
    // The width becomes 1200 and the height is scaled to keep the aspect ratio. The states below
    // are then moved away from their defaults.
    editor->setSize (1200, editor->getHeight() * 1200 / editor->getWidth());
    ASSERT_EQ (editor->getWidth(), 1200);
    state.resampling.set (true, {});
    state.fullQualityExports.set (false, {});
    state.tooltips.set (false, {});
    state.showValues.set (false, {});

    // nullopt leaves the choice of the audio settings link to the build, and in the plug-in it is
    // absent.
    auto* card = editor->openSettings (std::nullopt);
    ASSERT_NE (card, nullptr);
    for (auto* id : { "settings.tooltips", "settings.show-values", "settings.window-size", "settings.window-size.makeDefault",
                      "settings.low-latency-cpu-mode", "settings.low-latency-cpu-mode.makeDefault", "settings.full-quality-exports",
                      "settings.full-quality-exports.makeDefault", "settings.reset-defaults" })
        EXPECT_NE (findTestId (*card, id), nullptr) << id;
    EXPECT_EQ (findTestId (*card, "settings.audio-settings"), nullptr) << "a plug-in offers no audio settings";
    ASSERT_EQ (card->rowCount(), 5u);
    EXPECT_FALSE (card->rowAt (3)->sw.isDefault()) << "low latency on while new instances start without it";

    auto* reset = dynamic_cast<juce::Button*> (findTestId (*card, "settings.reset-defaults"));
    ASSERT_NE (reset, nullptr);
    reset->triggerClick();
    pumpMessages (50);

    // Reset restores the default window size of 972 by 380. windowWidth 0 stands for no stored
    // width.
    EXPECT_EQ (editor->getWidth(), 972);
    EXPECT_EQ (editor->getHeight(), 380);
    EXPECT_FALSE (state.resampling.get());
    EXPECT_TRUE (state.fullQualityExports.get());
    EXPECT_TRUE (state.tooltips.get());
    EXPECT_TRUE (state.showValues.get());
    EXPECT_EQ (state.windowSize.windowWidth.get(), 0);
    // After the reset, the three rows with make-default links all read Default.
    for (size_t row : { 2u, 3u, 4u })
        EXPECT_TRUE (card->rowAt (row)->sw.isDefault()) << "link of row " << row << " reads Default";
    // The window row shows width, a multiplication sign (U+00D7) and height, with a space on each
    // side of the sign.
    EXPECT_EQ (card->rowAt (2)->sw.valueText(), juce::String ("972 ") + juce::String::charToString (0x00d7) + " 380");

    // Rendered with the card open, at one pixel per design pixel.
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2430.0f / (float) editor->getWidth());
    EXPECT_TRUE (writePng (image, "EditorWithSettings.png").existsAsFile());

    // Passing true adds the audio settings link even in the plug-in.
    auto* withAudio = editor->openSettings (true);
    ASSERT_NE (withAudio, nullptr);
    EXPECT_NE (findTestId (*withAudio, "settings.audio-settings"), nullptr);
}

TEST_F (Header, MainMenuOpensUnderTheSettingsButtonAndItsSettingsRowOpensTheCard)
{
    auto& surface = editor->getSurface();
    RowRecorder recorder;
    struct Case { const char* how; bool layoutHasTheButton; };
    for (const Case& k : { Case { "through the header's button", true }, Case { "with the layout's button missing", false } })
    {
        SCOPED_TRACE (k.how);
        if (! k.layoutHasTheButton)
        {
            editor->panel().loader().componentsByName.erase ("Button7 Buttons");
            ASSERT_EQ (header().findButton ("Button7 Buttons"), nullptr);
        }
        // The popup takes the look-and-feel of what it opens on: the button, or its stand-in.
        auto* anchor = header().button ("Button7 Buttons");
        anchor->setLookAndFeel (&recorder);
        if (k.layoutHasTheButton)
            anchor->triggerClick();
        else
            editor->showMainMenu();
        ASSERT_TRUE (pumpMessages (3000, [&] { return openMenuOn (surface) != nullptr; }));
        auto* popup = openMenuOn (surface);
        EXPECT_EQ (popup->getParentComponent(), &surface) << "opens on the canvas, not as a desktop window";
        // Position in canvas coordinates, allowing one pixel either way.
        EXPECT_NEAR (popup->getBoundsInParent().getRight(), 2361, 1);
        EXPECT_NEAR (popup->getBoundsInParent().getY(), 197, 1);
        EXPECT_EQ (popupRows (*popup, recorder).joinIntoString ("|"), "About|User Manual|See Our Products|-|Settings");

        // Picked through the open menu's own rows: the real settings card opens.
        ASSERT_EQ (openSettingsCard (*editor), nullptr);
        auto* settings = entry ("Settings");
        ASSERT_NE (settings, nullptr);
        // The Settings row's action opens the card. Dismissing the menu afterwards lets the test
        // wait until the card is open and the popup is gone.
        settings->invoke();
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessages (3000, [&] { return openSettingsCard (*editor) != nullptr && openMenuOn (surface) == nullptr; }));
        auto* card = openSettingsCard (*editor);
        EXPECT_NE (findTestId (*card, "settings.tooltips"), nullptr);
        EXPECT_EQ (card->rowCount(), 5u);
        // The card is hidden so that the next pass's check for no open card holds, and the
        // recorder is detached before it goes out of scope.
        card->setVisible (false);
        anchor->setLookAndFeel (nullptr);
        pumpMessages (30);
    }
}

} // namespace
