#pragma once

#include "FieldTraits.h"
#include "FileStamp.h"
#include "TimedCallback.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace keldane
{

template <typename T>
class Field;

/** The one store for everything an instance remembers apart from the audio engine.

    Values live in value trees:
      "GLOBAL"       instance-wide session fields          (session chunk)
      "SLOT_FIELDS"  per-slot session fields, one per slot  (session chunk)
      "TRANSIENT"    transient fields                       (nowhere)
      "APPCONFIG"    fields shared by all instances         ("config.xml")
    plus the host parameters of an attached juce::AudioProcessorValueTreeState, with one stored
    copy of the parameter tree per A/B slot.

    On top of the trees the State keeps an undo/redo history (per slot or shared), named
    transactions, A/B slot switching and copying, the host session chunk, the preset payload
    and the shared configuration file.

    Threading: one re-entrant lock (getLock()) guards everything. Every operation takes it; the
    callbacks below (history, slot and copy notifications, session-section readers and writers,
    and field observers during a bulk refresh) run with it held. A field's own set() calls its
    observer after releasing it.

    Lock order: a parameter's listener lock (the framework holds it while it reports a gesture
    to us), then the State's lock. So nothing here touches the parameters' listeners or the
    framework's parameter tree while holding the State's lock: the State reads parameter values
    from their atomics, and the values it decides on reach the parameters when the outermost
    operation releases the lock.

        keldane::State state ("ZOR", 1, 2, keldane::UndoScope::PerSlot);
        keldane::Field<bool> tips (state, "tooltips", true, { keldane::FieldScope::AppConfig });
        state.attachParameters (apvts);
        state.setAppConfigFile (folder.getChildFile ("config.xml"), 4);
*/
class State : private juce::AudioProcessorParameter::Listener
{
public:
    /** One registered field. */
    struct Entry
    {
        juce::Identifier key;
        Traits traits;
        juce::var defaultValue;
        juce::var factoryValue;
        FieldType type = FieldType::Bool;
        std::function<void()> notify;
    };

    /** One undo or redo entry (also the open transaction's before-state). */
    struct Snapshot
    {
        juce::ValueTree global;
        juce::ValueTree slotFields;
        juce::ValueTree params;
        std::vector<juce::ValueTree> allSlotFields; ///< World snapshots only
        std::vector<juce::ValueTree> allSlotParams; ///< World snapshots only
        int activeSlot = -1;
        std::uint32_t initializedMask = 0;
        juce::String name;
    };

    /** An extra child of the session chunk, written and read by its owner. */
    struct SessionSection
    {
        juce::Identifier name;
        std::function<void (juce::ValueTree&)> writer;
        std::function<void (const juce::ValueTree&)> reader;
    };

    //==============================================================================
    // Callbacks, assigned by the owner; unset ones are skipped.

    std::function<void (int from, int to)> onSlotCopied;
    std::function<void()> onAppConfigReloaded;
    std::function<void (const juce::String& message)> onAppConfigWriteFailed;
    /** One line for the diagnostics log (an unreadable "config.xml" kept aside before a save). */
    std::function<void (const juce::String& line)> onDiagnostic;
    std::function<void (int activeSlot)> onSlotChanged;
    std::function<void()> onHistoryChanged;
    std::function<void (int fromVersion, juce::ValueTree& session)> sessionMigrator;
    std::function<void (int fromVersion, juce::ValueTree& payload)> presetMigrator;
    /** Called after onSlotCopied, in order. Add listeners during start-up only. */
    std::vector<std::function<void (int from, int to)>> slotCopyListeners;

    //==============================================================================
    State (juce::Identifier type, int schemaVersion, int slotCount, UndoScope undoScope);
    ~State() override;

    juce::CriticalSection& getLock() const noexcept { return lock; }
    const juce::Identifier& getStateType() const noexcept { return stateType; }
    int getSchemaVersion() const noexcept { return schemaVersion; }
    UndoScope getUndoScope() const noexcept { return undoScope; }
    int getSlotCount() const noexcept { return static_cast<int> (slotFieldTrees.size()); }
    int getActiveSlot() const;
    bool isSlotInitialized (int slot) const;

    /** stateType + "_PRESET" and stateType + "_SESSION". */
    juce::Identifier presetType() const;
    juce::Identifier sessionType() const;

    //==============================================================================
    // Fields and parameters

    /** Appends a field to the registry; called by Field's constructor. Writes nothing. */
    void registerField (juce::Identifier key, Traits traits, juce::var defaultValue, juce::var factoryValue,
                        FieldType type, std::function<void()> notify);
    /** Marks a developer-value key: it never enters a session chunk. */
    void registerDevValueName (juce::Identifier key);
    const std::vector<juce::Identifier>& getDevValueNames() const noexcept { return devValueNames; }

    /** Resets the factory defaults of the fields and the parameters selected by scope, then
        refreshes the observers. */
    void applyFactoryDefaults (FactoryScope scope);
    /** Calls every field's observer whose value differs from the one it last reported. */
    void refreshAllObservers();

    /** Connects the host parameters: resets them to their factory values, listens to their
        gestures and gives every slot a copy of their tree. The parameter state (and its
        processor) must outlive the State, which stops listening when it is destroyed. */
    void attachParameters (juce::AudioProcessorValueTreeState& parameters);
    juce::AudioProcessorValueTreeState* getParameterState() const noexcept { return parameterState; }
    /** Records a parameter's traits (perSlot, inPreset, undoable are kept). */
    void setParameterTraits (juce::StringRef id, Traits traits);
    /** Recorded traits, or the default: session, per slot, in presets, undoable. */
    Traits parameterTraits (juce::StringRef id) const;

    //==============================================================================
    // Undo history, transactions and A/B slots

    void beginTransaction (const juce::String& name);
    void commitTransaction();
    /** Pushes the current state as one step before a single change (not inside a transaction). */
    void recordPreChange (const juce::String& name);
    /** Moves the current history so that it holds n undo entries (undo: size - 1, redo: size + 1). */
    void jumpTo (int n);
    void setActiveSlot (int slot);
    void copySlot (int from, int to, const juce::String& name);
    /** "A" .. "Z", then the decimal number ("27", "28", ...). */
    static juce::String slotLetter (int slot);

    /** Sizes and step names of the current history (read under the lock). */
    int undoCount() const;
    int redoCount() const;
    juce::String undoName() const; ///< name of the step an undo would revert, or empty
    juce::String redoName() const; ///< name of the step a redo would repeat, or empty

    //==============================================================================
    // Host session chunk

    /** Replaces the block's contents with the session chunk. */
    void writeSession (juce::MemoryBlock& out);
    /** Reads a session chunk and applies it at once, on the calling thread (the host's, which
        is not always JUCE's message thread). False (and nothing changed) for bytes that are not
        a chunk of this state type. */
    bool readSession (const void* data, int size);
    /** Sets only the chunk's active-slot parameters. */
    bool restoreParamsFromSession (const void* data, int size);
    void addSessionSection (juce::Identifier name, std::function<void (juce::ValueTree&)> writer,
                            std::function<void (const juce::ValueTree&)> reader);
    /** Fills missing sticky fields with their defaults and strips developer-value keys. The
        slot list is indexed by slot. */
    void writeDevValues (juce::ValueTree& global, std::vector<juce::ValueTree>& slotFields) const;

    //==============================================================================
    // Shared configuration file

    /** Sets the file (empty: none), loads it and polls it pollHz times a second (0: never). */
    void setAppConfigFile (const juce::File& file, int pollHz);
    juce::File getAppConfigFile() const;
    void saveAppConfig();
    void loadAppConfig();
    /** Reloads when the file's stamp differs from the one last read or written. */
    bool reloadAppConfigIfChanged();

    //==============================================================================
    // Preset payload

    /** stateType_PRESET with "schemaVersion", "FIELDS" and "PARAMS" of everything in presets. */
    juce::ValueTree savePresetTree() const;
    /** Applies a payload as one undoable transaction. False for a tree of another type. */
    bool loadPresetTree (const juce::ValueTree& payload);

protected:
    /** Ends the deferred work (the configuration poll): waits for one
        that is running on the message thread and makes later ones do nothing. A derived class
        calls it first in its destructor, before its own fields go; the host may destroy an
        instance on its own thread while JUCE's message thread runs that work. */
    void retire();

private:
    template <typename T>
    friend class Field;

    /** Shared with deferred work, which holds it weakly and runs only while alive is set. */
    struct LifeGuard
    {
        std::mutex mutex;
        bool alive = true;
    };

    /** Wraps deferred work so it runs only while this State is alive: the wrapper holds the
        guard and its mutex while the work runs (so the State is not destroyed meanwhile) and
        does nothing once the State is retired or gone.

            juce::MessageManager::callAsync (whileAlive ([this] { refresh(); }));
    */
    template <typename Work>
    auto whileAlive (Work work) const
    {
        return [weakGuard = std::weak_ptr<LifeGuard> (aliveToken), work = std::move (work)]
        {
            const auto guard = weakGuard.lock();
            if (guard == nullptr)
                return;
            const std::lock_guard<std::mutex> running (guard->mutex);
            if (! guard->alive)
                return;

            work();
        };
    }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::ValueTree& treeFor (const Traits& traits);
    juce::ValueTree treeFor (const Traits& traits) const;
    juce::var readFieldValue (const juce::Identifier& key, const Traits& traits, const juce::var& fallback) const;
    void writeFieldValue (const juce::Identifier& key, const Traits& traits, const juce::var& value);

    // History internals (all run under the lock).
    std::vector<Snapshot>& undoStack();
    std::vector<Snapshot>& redoStack();
    int historyIndex() const;
    juce::ValueTree captureSlotParams (int slot) const;
    Snapshot captureSnapshot() const;
    Snapshot captureWorldSnapshot() const;
    Snapshot captureSlotSnapshot (int slot) const;
    void pushStep (Snapshot snapshot, int history);
    bool stateMatches (const Snapshot& snapshot) const;
    void applySnapshot (const Snapshot& snapshot);
    void applyWorldSnapshot (const Snapshot& snapshot);
    void applyActiveSlot (int slot, bool saveCurrent);
    void copySlotData (int from, int to);
    void pinSharedParamsInto (juce::ValueTree& tree) const;
    void makeLiveParameters (const juce::ValueTree& tree);
    std::uint32_t initializedMask() const;

    // Session internals.
    juce::ValueTree parseSession (const void* data, int size) const;
    void sanitiseParameterTree (juce::ValueTree& params) const;
    void applySessionTree (juce::ValueTree root);

    void notifyCallback (const std::function<void()>& fn) { if (fn) fn(); }

    /** The State's lock. When the outermost scope ends, the parameter values decided under it
        are handed to the parameters, after the lock is released. */
    class LockScope
    {
    public:
        explicit LockScope (const State& s) noexcept;
        ~LockScope();

    private:
        State& state;
        JUCE_DECLARE_NON_COPYABLE (LockScope)
    };

    /** The parameter tree as it is, or will be once the pending values are handed over. */
    juce::ValueTree liveParams() const;
    /** Replaces every parameter value once the lock is released. */
    void setLiveParams (juce::ValueTree tree);
    /** Sets one parameter (normalised) once the lock is released. */
    void setLiveValue (juce::RangedAudioParameter& param, float normalised);

    juce::Identifier stateType;
    int schemaVersion;
    UndoScope undoScope;
    int activeSlot = 0;

    juce::ValueTree globalTree { "GLOBAL" };
    juce::ValueTree transientTree { "TRANSIENT" };
    juce::ValueTree appConfigTree { "APPCONFIG" };
    std::vector<juce::ValueTree> slotFieldTrees;
    std::vector<juce::ValueTree> slotParamTrees;
    std::map<juce::String, Traits> parameterTraitsMap;
    std::vector<bool> slotInitialized;
    std::vector<SessionSection> sessionSections;

    juce::File appConfigFile;
    FileStamp appConfigStamp;
    bool appConfigUnreadable = false; ///< the file last loaded exists but gave no settings: keep it before a save

    std::vector<Entry> entries;
    std::vector<juce::Identifier> devValueNames;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;

    std::vector<std::vector<Snapshot>> undoStacks;
    std::vector<std::vector<Snapshot>> redoStacks;
    Snapshot pendingBefore;
    bool transactionOpen = false;
    bool applyingSnapshot = false;

    mutable juce::CriticalSection lock;
    int lockDepth = 0;                    ///< LockScopes open on the thread holding the lock
    juce::ValueTree pendingParams;        ///< a whole parameter tree to hand over, or invalid
    std::vector<std::pair<juce::RangedAudioParameter*, float>> pendingValues;
    juce::Identifier paramsTreeType;
    std::vector<std::pair<juce::String, std::atomic<float>*>> liveValues; ///< in the framework's tree order
    std::shared_ptr<LifeGuard> aliveToken = std::make_shared<LifeGuard>();
    std::unique_ptr<TimedCallback> appConfigPoll;

    JUCE_DECLARE_NON_COPYABLE (State)
};

} // namespace keldane
