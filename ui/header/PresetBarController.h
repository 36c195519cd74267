#pragma once
// The preset bar's logic between the preset display and the preset manager: the preset
// menu and every action in it (load, save, save as, rename, delete, revert, import,
// export, favourites, user default, the user folder), stepping, the display's label, a
// 2-second watch on the loaded user preset's file, and the alerts and prompts of it all.
//
//   keldane::PresetBarController bar (processor.presets);
//   bar.showRename = false;                  // options: which rows the menu offers
//   screen.attach (bar);                     // the display drives it
//
// Dialogs appear in the dialog host found when the menu opened; when that host has gone,
// a dialog chain stops there and runs none of its callbacks.

#include "state/presets/PresetManager.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/Menu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace keldane
{
class PresetBarController
{
public:
    bool showSave = true;
    bool showSaveAs = true;
    bool showRename = true;
    bool showDelete = true;
    bool showRevert = true;
    bool showImportExport = true;
    bool showSetDefault = true;
    bool showInitPatch = true;
    bool showOpenFolder = true;
    bool showFavourites = true;
    bool showDefaultPreset = false;
    juce::String userSectionLabel;
    bool menuMatchesWidth = false;
    int nameElision = 30;
    std::function<void (Menu<PresetId>&)> onBuildMenu;
    std::function<void()> onChanged;

    /** Every 2 s: has the loaded user preset's file gone (or come back)? */
    class FileWatch : public juce::Timer
    {
    public:
        explicit FileWatch (PresetManager& m) : manager (m) {}
        void timerCallback() override { manager.refreshCurrentExists(); }

    private:
        PresetManager& manager;
    };

    explicit PresetBarController (PresetManager& manager);
    ~PresetBarController();

    void openMenu (juce::Component& target);
    Menu<PresetId> buildMenu();
    void stepPreset (int delta);
    juce::String labelText() const;
    void applyMissingTooltip (juce::Component& display);

    void alert (const juce::String& title, const juce::String& message, std::function<void()> then);
    void showDialog (std::unique_ptr<Dialog> dialog, std::function<void (Dialog::Result)> onResult);

    void save();
    void savePresetAs (const juce::String& initialName);
    void renamePreset (const juce::String& initialName);
    void deletePreset();
    void importPreset();
    void exportPreset();
    void revertToSaved();
    void openUserFolder();

    /** Where dialogs go: the presentation's dialog container above target, else the editor,
        else the top-level component. */
    static juce::Component* findDialogHost (juce::Component& target);
    void setDialogHost (juce::Component* host) { dialogHost = host; }
    juce::Component* getDialogHost() const { return dialogHost.getComponent(); }

    std::int32_t currentOrigin() const { return manager.current().origin; }
    PresetManager& getManager() noexcept { return manager; }
    FileWatch& watch() noexcept { return fileWatch; }

    static constexpr const char* kMissingTooltip =
        "This preset has been moved, renamed or deleted since it was loaded. Your settings are still here: choose Save to write it back.";

private:
    void changed() { if (onChanged) onChanged(); }
    void loadPicked (const PresetId& id);
    /** Runs fn only while this controller lives (for callbacks that may outlive it). */
    std::function<void()> guarded (std::function<void()> fn);

    PresetManager& manager;
    FileWatch fileWatch;
    juce::Component::SafePointer<juce::Component> dialogHost;
    std::unique_ptr<juce::FileChooser> chooser;
    bool libraryAlertShown = false;
    bool lastMissing = false;
    juce::String savedTooltip;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (PresetBarController)
};
} // namespace keldane
