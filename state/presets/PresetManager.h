#pragma once

#include "FileStamp.h"
#include "PresetLibrary.h"
#include "PresetStore.h"
#include "State.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace keldane
{

/** Connects presets to the state of one plug-in instance.

    For every A/B slot of the State it remembers which preset the slot holds, where it came
    from and what its payload looked like when it was loaded or saved, so the editor can show
    the name, mark unsaved changes and offer save, save as, rename, delete, import, step, init
    and the default preset. It owns the instance's PresetStore and PresetLibrary, keeps the
    shared "library.xml" (favourites and the user's default preset), and stores the slots'
    records in the session chunk as the section "PRESETS".

        keldane::PresetManager presets (state, spec);
        presets.getLibrary().addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), keldane::EmptyBank::hide);
        presets.applyDefault();
        presets.onChange = [&] { bar.refresh (presets.current()); };

    Threading: operations run on the message thread. The slot records are read and changed
    only under the State's lock, because the host may write the session chunk (and with it
    the "PRESETS" section) from its own thread at any time. */
class PresetManager
{
public:
    /** Where a slot's preset came from. */
    enum Origin : std::int32_t
    {
        none = 0,           ///< no preset (new instance, or its preset was deleted)
        userPreset = 1,     ///< a user preset whose file exists
        factoryPreset = 2,  ///< a built-in preset
        orphan = 3,         ///< a user preset whose file has disappeared
        builtInDefault = 4  ///< the factory values under the name "Default"
    };

    /** What one slot holds. */
    struct SlotPreset
    {
        PresetId id;
        juce::String name;
        std::int32_t origin = none;
        juce::ValueTree saved; ///< payload right after the last load, save or default; invalid when none
    };

    /** Called after the manager changed what the active slot shows. */
    std::function<void()> onChange;
    /** One line for the diagnostics log (an unreadable "library.xml" kept aside before a save). */
    std::function<void (const juce::String& line)> onDiagnostic;

    PresetManager (State& state, const PresetSpec& spec);
    ~PresetManager();

    State& getState() noexcept { return state; }
    PresetStore& getStore() noexcept { return store; }
    PresetLibrary& getLibrary() noexcept { return library; }
    const juce::StringArray& getFailedIds() const noexcept { return failedIds; }

    /** Copies of the records, taken under the State's lock. */
    SlotPreset current() const;
    SlotPreset slotRecord (int slot) const;
    int slotCount() const;

    //==============================================================================
    /** Loads a preset into the active slot: 0, or a read code 1 to 4. */
    int loadInternal (const PresetId& id);
    /** Loads the user's default preset; false when the factory values were applied instead. */
    bool applyDefault();
    /** Resets the in-preset values to their factory defaults as the built-in default. */
    void initPatch();
    /** Marks the active slot as the built-in default with the current payload. */
    void becomeDefault();
    /** Steps through the listed presets plus one position for the default: 0, or 3. */
    int step (int delta);
    /** Reloads the active slot's preset, or re-applies its saved payload. */
    bool revertToSaved();

    bool isDirty() const;
    bool canSave() const;

    juce::Result save();
    juce::Result saveAs (const juce::String& name, const juce::String& folder);
    juce::Result renameCurrent (const juce::String& newName);
    juce::Result deleteCurrent();
    juce::Result importFile (const juce::File& source);

    /** The payload that save and saveAs write. */
    juce::ValueTree buildPresetDocument() const;
    /** Marks a vanished user preset as an orphan and a returned one as a user preset again. */
    bool refreshCurrentExists();
    /** Follows a user path whose file names were made portable since the record was written. */
    void followRepairedFile (SlotPreset& record) const;

    //==============================================================================
    // "library.xml": favourites and the user's default preset

    juce::File libraryFile() const;
    void reloadLibraryMetaIfChanged();
    juce::Result updateLibraryMeta (const std::function<void (juce::ValueTree&)>& edit);
    PresetId defaultId();
    std::vector<PresetId> favouriteIds();
    bool isFavourite (const PresetId& id);
    juce::Result setFavourite (const PresetId& id, bool on);
    juce::Result setAsDefault();

    //==============================================================================
    // The "PRESETS" session section (called by the State under its lock)

    void writeSection (juce::ValueTree& section) const;
    void readSection (const juce::ValueTree& section);

    static juce::String originText (std::int32_t origin);
    static std::int32_t originFromText (const juce::String& text);

private:
    SlotPreset& activeRecord();
    const SlotPreset& activeRecord() const;
    void setActiveRecord (SlotPreset record);
    void shareSavedWithTwins (const PresetId& id, const juce::ValueTree& saved);
    juce::File fileOf (const PresetId& id) const;
    void changed();
    juce::Result writeLibraryMeta (const juce::File& file);

    State& state;
    PresetStore store;
    PresetLibrary library;
    std::vector<SlotPreset> slots; // guarded by the State's lock
    juce::StringArray failedIds;

    juce::ValueTree libraryMeta { "KELDANE_LIBRARY" };
    std::optional<FileStamp> libraryMetaStamp; // empty until the first read
    bool libraryMetaUnreadable = false;         // the file exists but gave no tree: keep it before a save

    // Lets the listener and section functions handed to the State outlive this object safely.
    std::shared_ptr<int> alive = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

} // namespace keldane
