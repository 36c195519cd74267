/*
 * Drives the preset bar's menu and dialogs on top of a PresetManager. openMenu records the dialog
 * host, builds a menu from the library scan and loads the picked preset. Menu actions and dialog
 * callbacks call into the manager and report failures through alert. Each deferred callback checks
 * the shared alive flag, which the destructor clears, so menus, dialogs and file choosers that
 * answer after the controller is gone do nothing. The manager and library hooks are set in the
 * constructor and cleared in the destructor.
 */
#include "ui/header/PresetBarController.h"

#include "ui/header/OpenForUser.h"
#include "ui/kit/MenuPresentation.h"
#include "ui/kit/TextTrim.h"
#include "ui/panel/TooltipArea.h"

#include <map>

namespace keldane
{
namespace
{
const juce::String kCouldntLoad = "Couldn't load preset";
const juce::String kCouldntSave = "Couldn't save preset";
const juce::String kCouldntRename = "Couldn't rename preset";

// Turns a nonzero load result code into message text. Codes 1, 2 and 4 have their own text; any
// other code gets the generic invalid-file message.
juce::String loadFailureText (int code)
{
    switch (code)
    {
        case 1: return "The preset file no longer exists.";
        case 2: return "The file is too large to be a preset.";
        case 4: return "That preset belongs to another plugin.";
        default: return "The file is not a valid preset.";
    }
}

// Kind and path must both match; the same path with a different kind counts as a different preset.
bool sameId (const PresetId& a, const PresetId& b) { return a.kind == b.kind && a.path == b.path; }

// The text form used for lookups in the manager's failed-id list, prefixed by kind.
juce::String idText (const PresetInfo& p) { return (p.kind == PresetId::factory ? "factory:" : "user:") + p.path; }
} // namespace

PresetBarController::PresetBarController (PresetManager& m) : manager (m), fileWatch (m)
{
    manager.onChange = [this] { changed(); };
    manager.getLibrary().onWarning = [this] (const juce::String& message)
    {
        if (libraryAlertShown)
            return;
        libraryAlertShown = true;
        alert ("Preset library", message, {});
    };
    // The file watch polls every 2000 ms until the destructor stops it.
    fileWatch.startTimer (2000);
}

PresetBarController::~PresetBarController()
{
    *alive = false;
    fileWatch.stopTimer();
    manager.onChange = nullptr;
    manager.getLibrary().onWarning = nullptr;
}

// Wraps fn so it runs only while the controller lives: after destruction the weak pointer either
// fails to lock or reads false. An empty fn is skipped as well.
std::function<void()> PresetBarController::guarded (std::function<void()> fn)
{
    return [weak = std::weak_ptr<bool> (alive), fn = std::move (fn)]
    {
        if (auto a = weak.lock(); a && *a && fn)
            fn();
    };
}

//==============================================================================
juce::Component* PresetBarController::findDialogHost (juce::Component& target)
{
    // Walks up to the first MenuPresentation and uses its dialog container if it has one.
    // Otherwise the walk stops and the enclosing editor, or else the top-level component, is used.
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (auto* p = dynamic_cast<MenuPresentation*> (c))
        {
            if (auto* container = p->dialogContainer())
                return container;
            break;
        }
    if (auto* editor = target.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return target.getTopLevelComponent();
}

void PresetBarController::openMenu (juce::Component& target)
{
    // Stored so that alerts and dialogs from later callbacks appear over the same host. alert and
    // showDialog do nothing once that host is gone.
    dialogHost = findDialogHost (target);
    auto menu = buildMenu();
    menu.matchTargetWidth = menuMatchesWidth;
    menu.showAsync (&target, [weak = std::weak_ptr<bool> (alive), this] (const PresetId& id) {
        if (auto a = weak.lock(); a && *a)
            loadPicked (id);
    });
}

void PresetBarController::loadPicked (const PresetId& id)
{
    // A nonzero result shows an alert; changed runs either way so the bar reflects what was
    // loaded.
    if (const int r = manager.loadInternal (id); r != 0)
        alert (kCouldntLoad, loadFailureText (r), {});
    changed();
}

Menu<PresetId> PresetBarController::buildMenu()
{
    Menu<PresetId> root;
    root.separateSubmenus = true;
    root.tickSubmenus = true;

    const auto slot = manager.current();
    const auto& current = slot.id;
    auto& library = manager.getLibrary();
    const auto presets = library.scan();
    const auto& failed = manager.getFailedIds();

    // Maps slash-separated paths to menus, with the root under the empty path. The pointers point
    // into menus owned by root and are created on demand.
    std::map<juce::String, Menu<PresetId>*> menus { { juce::String(), &root } };
    auto menuFor = [&menus] (const juce::String& path) -> Menu<PresetId>&
    {
        // Returns a known menu, or walks the path parts and creates each missing submenu once.
        // E.g. "User/Bass" creates "User" under root and "Bass" under it, and registers both
        // "User" and "User/Bass".
        if (auto it = menus.find (path); it != menus.end())
            return *it->second;
        auto* menu = menus[juce::String()];
        juce::String prefix;
        for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        {
            prefix = prefix.isEmpty() ? part : prefix + "/" + part;
            if (auto it = menus.find (prefix); it != menus.end())
                menu = it->second;
            else
                menus[prefix] = menu = &menu->submenu (part);
        }
        return *menu;
    };
    auto addRow = [&] (Menu<PresetId>& into, const PresetInfo& p)
    {
        auto label = p.name;
        // Only user preset names longer than nameElision are shortened, keeping their ends;
        // factory names are never shortened.
        if (p.kind != PresetId::factory && nameElision > 0 && label.length() > nameElision)
            label = text::keepEnds (label, nameElision - 1);
        // The row is ticked when it is the current preset and disabled when its id is in the
        // failed list.
        into.item (label, p.id(), sameId (p.id(), current), ! failed.contains (idText (p)));
    };

    if (showDefaultPreset)
    {
        const auto def = manager.defaultId();
        // Ticked when the built-in default is active, or when the current preset is the stored
        // default and that default has a path.
        const bool ticked = slot.origin == PresetManager::builtInDefault || (def.path.isNotEmpty() && sameId (def, current));
        root.action ("Default Preset", guarded ([this] { manager.applyDefault(); changed(); }), true, ticked, {});
        root.separator();
    }

    if (showFavourites)
    {
        const auto favs = manager.favouriteIds();
        bool any = false;
        // Favourites appear in scan order. The header comes before the first match, and the
        // separator is added only if any favourite matched.
        for (const auto& p : presets)
            if (std::any_of (favs.begin(), favs.end(), [&] (const PresetId& f) { return sameId (f, p.id()); }))
            {
                if (! any)
                    root.sectionHeader ("Favourites");
                any = true;
                addRow (root, p);
            }
        if (any)
            root.separator();
    }

    const auto sections = library.sections();
    // Each library section gets its menu before any preset is added, so empty sections exist to
    // receive the placeholder below.
    for (const auto& s : sections)
        menuFor (s.title);

    bool anyUser = false;
    for (const auto& p : presets)
    {
        auto section = p.section;
        // With userSectionLabel set, user presets move under it and keep their own section as a
        // subpath; e.g. label "User" and section "Bass" give "User/Bass".
        if (p.kind != PresetId::factory)
        {
            anyUser = true;
            if (userSectionLabel.isNotEmpty())
                section = userSectionLabel + (p.section.isNotEmpty() ? "/" + p.section : juce::String());
        }
        addRow (menuFor (section), p);
    }

    for (const auto& s : sections)
        if (s.empty)
            menuFor (s.title).action ("No Presets Yet", [] {}, false, false, {});

    if (userSectionLabel.isNotEmpty() && ! anyUser)
        menuFor (userSectionLabel).action ("No Presets Saved Yet", [] {}, false, false, {});
    if (presets.empty() && userSectionLabel.isEmpty())
        root.sectionHeader ("No Presets");

    const bool isUser = slot.origin == PresetManager::userPreset;
    // A preset from the library, user or factory; favourites and set-as-default are enabled only
    // then.
    const bool isListed = isUser || slot.origin == PresetManager::factoryPreset;

    root.separator();
    if (showSave)
        root.action ("Save", guarded ([this] { save(); }), manager.canSave(), false, {});
    if (showSaveAs)
        root.action ("Save As...", guarded ([this] { savePresetAs ({}); }), true, false, {});
    if (showRename)
        root.action ("Rename...", guarded ([this] { renamePreset ({}); }), isUser, false, {});
    if (showDelete)
        root.action ("Delete...", guarded ([this] { deletePreset(); }), isUser, false, {});
    if (showRevert)
        root.action ("Revert To Saved", guarded ([this] { revertToSaved(); }), slot.saved.isValid() && manager.isDirty(), false, {});

    root.separator();
    if (showImportExport)
    {
        root.action ("Import...", guarded ([this] { importPreset(); }), true, false, {});
        root.action ("Export...", guarded ([this] { exportPreset(); }), true, false, {});
    }
    if (showFavourites)
    {
        const bool fav = isListed && manager.isFavourite (current);
        // The id and favourite state are captured when the menu is built, so the action toggles
        // exactly what the menu showed.
        root.action (fav ? "Remove From Favourites" : "Add To Favourites", guarded ([this, id = current, fav]
        {
            if (auto r = manager.setFavourite (id, ! fav); r.failed())
                alert ("Couldn't update favourites", r.getErrorMessage(), {});
        }), isListed, false, {});
    }
    if (showSetDefault)
        root.action ("Set As User Default", guarded ([this]
        {
            if (auto r = manager.setAsDefault(); r.failed())
                alert ("Couldn't set the default preset", r.getErrorMessage(), {});
        }), isListed, false, {});
    if (showInitPatch)
        root.action ("Init Patch", guarded ([this] { manager.initPatch(); }), true, false, {});
    if (showOpenFolder)
        root.action ("Open User Presets Folder", guarded ([this] { openUserFolder(); }), true, false, {});

    // onBuildMenu receives the finished root last and can add or change items.
    if (onBuildMenu)
        onBuildMenu (root);
    return root;
}

//==============================================================================
void PresetBarController::stepPreset (int delta)
{
    // A step result of 3 is reported as no loadable preset; changed runs in every case.
    if (manager.step (delta) == 3)
        alert (kCouldntLoad, "No loadable preset found.", {});
    changed();
}

juce::String PresetBarController::labelText() const
{
    const auto slot = manager.current();
    // The built-in default shows as "Default Preset". An empty name falls back to "Presets", and
    // unsaved changes add " *".
    const auto name = slot.origin == PresetManager::builtInDefault ? juce::String ("Default Preset") : slot.name;
    if (name.isEmpty())
        return "Presets";
    return manager.isDirty() ? name + " *" : name;
}

void PresetBarController::applyMissingTooltip (juce::Component& display)
{
    const bool missing = currentOrigin() == PresetManager::orphan;
    // Acts only on a change, so the tooltip is saved once when the preset goes missing and
    // restored once when it returns.
    if (missing == lastMissing)
        return;
    lastMissing = missing;
    setTooltipKey (display, missing ? "presetMissing" : "");
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&display))
    {
        if (missing)
        {
            savedTooltip = client->getTooltip();
            client->setTooltip (kMissingTooltip);
        }
        else
            client->setTooltip (savedTooltip);
    }
}

//==============================================================================
void PresetBarController::alert (const juce::String& title, const juce::String& message, std::function<void()> then)
{
    // With no host (the menu was never opened, or the host was deleted) the alert is dropped. then
    // runs, guarded, after OK.
    auto* host = dialogHost.getComponent();
    if (host == nullptr)
        return;
    Dialog::showOverlay (host, Dialog::alert (title, message, "OK"),
                         [run = guarded (std::move (then))] (Dialog::Result) { run(); }, { 0.65f, false });
}

void PresetBarController::showDialog (std::unique_ptr<Dialog> dialog, std::function<void (Dialog::Result)> onResult)
{
    auto* host = dialogHost.getComponent();
    if (host == nullptr || dialog == nullptr)
        return;
    // Every dialog shown through here gets alignment 1.
    dialog->metrics.alignment = 1;
    Dialog::showOverlay (host, std::move (dialog),
                         [weak = std::weak_ptr<bool> (alive), onResult = std::move (onResult)] (Dialog::Result r)
                         {
                             if (auto a = weak.lock(); a && *a && onResult)
                                 onResult (std::move (r));
                         },
                         { 0.65f, false });
}

void PresetBarController::save()
{
    if (auto r = manager.save(); r.failed())
        alert (kCouldntSave, r.getErrorMessage(), {});
}

void PresetBarController::savePresetAs (const juce::String& initialName)
{
    // An empty initialName uses the current name. A retry passes the rejected text back so the
    // user can edit it.
    const auto initial = initialName.isNotEmpty() ? initialName : manager.current().name;
    showDialog (Dialog::prompt ("Save Preset", "Preset name:", initial, "Save", "Cancel", 24), [this] (Dialog::Result r)
    {
        if (! r.accepted)
            return;
        const auto name = r.text;
        auto& store = manager.getStore();
        // An invalid name shows an alert, then reopens this prompt holding that name.
        if (auto check = store.checkName (name, {}); check.failed())
        {
            alert (kCouldntSave, check.getErrorMessage(), [this, name] { savePresetAs (name); });
            return;
        }
        // Shared by the direct path and the overwrite confirmation.
        auto write = [this, name]
        {
            if (auto saved = manager.saveAs (name, {}); saved.failed())
                alert (kCouldntSave, saved.getErrorMessage(), {});
        };
        // An existing file needs confirmation first; answering Cancel drops the save.
        if (store.fileForName (name, {}).existsAsFile())
        {
            showDialog (Dialog::confirm ("Overwrite Preset", "\"" + PresetStore::cleanName (name) + "\" already exists. Overwrite it?",
                                         "Overwrite", "Cancel"),
                        [write] (Dialog::Result answer) { if (answer.accepted) write(); });
            return;
        }
        write();
    });
}

void PresetBarController::renamePreset (const juce::String& initialName)
{
    // Only user presets can be renamed. This is checked here because the retry after a bad name
    // calls this again.
    if (currentOrigin() != PresetManager::userPreset)
        return;
    const auto initial = initialName.isNotEmpty() ? initialName : manager.current().name;
    showDialog (Dialog::prompt ("Rename Preset", "New name:", initial, "Rename", "Cancel", 24), [this] (Dialog::Result r)
    {
        if (! r.accepted)
            return;
        const auto name = r.text;
        if (auto check = manager.getStore().checkName (name, {}); check.failed())
        {
            alert (kCouldntRename, check.getErrorMessage(), [this, name] { renamePreset (name); });
            return;
        }
        if (auto renamed = manager.renameCurrent (name); renamed.failed())
            alert (kCouldntRename, renamed.getErrorMessage(), {});
    });
}

void PresetBarController::deletePreset()
{
    // Only a user preset can be deleted; for any other origin no dialog opens.
    if (currentOrigin() != PresetManager::userPreset)
        return;
    showDialog (Dialog::destructive ("Delete Preset", "Delete \"" + manager.current().name + "\"? This cannot be undone.", "Delete", "Cancel"),
                [this] (Dialog::Result r)
                {
                    if (! r.accepted)
                        return;
                    if (auto deleted = manager.deleteCurrent(); deleted.failed())
                        alert ("Couldn't delete preset", deleted.getErrorMessage(), {});
                });
}

void PresetBarController::importPreset()
{
    const auto pattern = "*" + manager.getStore().extension();
    // Replaces any earlier chooser; only files with the store's extension are offered.
    chooser = std::make_unique<juce::FileChooser> ("Import Preset", juce::File(), pattern, true);
    // The chooser is owned here; its callback runs only while this controller lives.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = std::weak_ptr<bool> (alive), this] (const juce::FileChooser& fc)
                          {
                              auto a = weak.lock();
                              if (! a || ! *a)
                                  return;
                              const auto file = fc.getResult();
                              if (file == juce::File())
                                  return;
                              if (auto r = manager.importFile (file); r.failed())
                                  alert ("Import failed", r.getErrorMessage(), {});
                              // changed runs after any chosen file, whether the import succeeded
                              // or failed.
                              changed();
                          });
}

void PresetBarController::exportPreset()
{
    auto& store = manager.getStore();
    const auto name = manager.current().name;
    // The suggested file goes on the desktop, named from the sanitized current name, or "Preset"
    // when there is no name.
    const auto base = name.isNotEmpty() ? PresetStore::sanitizeName (name) : juce::String ("Preset");
    const auto initial = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (base + store.extension());
    chooser = std::make_unique<juce::FileChooser> ("Export Preset", initial, "*" + store.extension(), true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = std::weak_ptr<bool> (alive), this] (const juce::FileChooser& fc)
                          {
                              auto a = weak.lock();
                              if (! a || ! *a)
                                  return;
                              const auto file = fc.getResult();
                              if (file == juce::File())
                                  return;
                              // Writes the manager's current document, so unsaved edits are
                              // included in the export.
                              if (auto r = manager.getStore().write (file, manager.buildPresetDocument(), {}); r.failed())
                                  alert ("Export failed", r.getErrorMessage(), {});
                          });
}

void PresetBarController::revertToSaved()
{
    const auto slot = manager.current();
    // A library preset is reloaded from disk first and that is enough when it succeeds. Otherwise
    // the saved tree is loaded, and changed runs only when that load succeeds.
    if ((slot.origin == PresetManager::userPreset || slot.origin == PresetManager::factoryPreset) && manager.loadInternal (slot.id) == 0)
        return;
    if (slot.saved.isValid() && manager.getState().loadPresetTree (slot.saved))
        changed();
}

void PresetBarController::openUserFolder()
{
    auto folder = manager.getStore().productDir().getChildFile ("User Presets");
    // Made first so the opener gets an existing folder even before any preset is saved; its result
    // is not checked.
    folder.createDirectory();
    platform::openForUser (folder.getFullPathName());
}
} // namespace keldane
