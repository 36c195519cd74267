/*
 * Keeps one preset record per A/B slot of the State and moves presets between disk, the embedded
 * banks and the State's payload. Loads go through loadInternal, which reads or validates a preset,
 * applies it to the State and stores its id, name, origin and a baseline payload in the active
 * record. Saving, renaming, deleting and importing change files through the PresetStore and then
 * update the records. The records are read and written only under the State's lock, because the
 * State copies slots and writes or reads the "PRESETS" session section through functions
 * registered in the constructor. Each path that changes what the active slot shows ends in
 * changed(), which calls onChange.
 */
#include "PresetManager.h"

#include "AtomicFileWrite.h"
#include "BoundedFileRead.h"
#include "FolderUtils.h"

#include <cerrno>

#include <sys/stat.h>

namespace keldane
{
namespace
{

const juce::Identifier presetsSection ("PRESETS");
const juce::Identifier slotType ("SLOT");
const juce::Identifier idProp ("id");
const juce::Identifier nameProp ("name");
const juce::Identifier originProp ("origin");

// The text after the last "/"; the whole path when it has none or ends with one.
juce::String lastComponent (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    if (slash < 0 || slash == path.length() - 1)
        return path;
    return path.substring (slash + 1);
}

// The folder part of a preset path, for example "Pads/Warm" gives "Pads" and "Warm" gives an empty
// string, which is the root of the user folder.
juce::String folderOf (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash < 0 ? juce::String() : path.substring (0, slash);
}

// Why a file cannot be imported as it is ("" for a regular file): a device or a pipe could never end.
juce::String whyNotARegularFile (const juce::File& file)
{
    struct stat info {};
    // A failing stat turns into the system's error text, so the import message says why the file
    // could not be examined.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return systemErrorText (errno);
    return S_ISREG (info.st_mode) ? juce::String() : juce::String ("it is not a regular file");
}

} // namespace

PresetManager::PresetManager (State& stateToUse, const PresetSpec& spec)
    : state (stateToUse), store (spec), library (store)
{
    // Both run before the library is first used, so paths found later already follow the store's
    // current layout.
    store.adoptLegacyUserDir();
    store.repairFileNames();

    {
        const juce::ScopedLock sl (state.getLock());
        // One default record per State slot. Later code indexes slots by the State's slot numbers,
        // so this count has to match.
        slots.assign (static_cast<size_t> (state.getSlotCount()), SlotPreset {});
    }

    // Each function handed to the State holds only a weak copy of the token. Once the destructor
    // resets the token under the lock, these functions become no-ops even if the State keeps them.
    std::weak_ptr<int> token = alive;

    state.slotCopyListeners.push_back ([this, token] (int from, int to) {
        if (token.expired())
            return;
        const juce::ScopedLock sl (state.getLock());
        if (from >= 0 && to >= 0 && static_cast<size_t> (from) < slots.size() && static_cast<size_t> (to) < slots.size())
        {
            auto copy = slots[static_cast<size_t> (from)];
            // Copies of a juce::ValueTree share one tree, so the baseline is deep-copied to keep
            // the two slots apart when one of them is saved later.
            if (copy.saved.isValid())
                copy.saved = copy.saved.createCopy();
            slots[static_cast<size_t> (to)] = copy;
        }
    });

    state.addSessionSection (
        presetsSection,
        [this, token] (juce::ValueTree& section) {
            if (! token.expired())
                writeSection (section);
        },
        [this, token] (const juce::ValueTree& section) {
            if (! token.expired())
                readSection (section);
        });
}

PresetManager::~PresetManager()
{
    // The State calls the section functions under its lock (possibly on the host's thread):
    // once this returns, they find the token expired and do nothing.
    const juce::ScopedLock sl (state.getLock());
    alive.reset();
}

//==============================================================================
PresetManager::SlotPreset PresetManager::current() const
{
    // Returns an empty record when the active slot is out of range.
    return slotRecord (state.getActiveSlot());
}

PresetManager::SlotPreset PresetManager::slotRecord (int slot) const
{
    const juce::ScopedLock sl (state.getLock());
    if (slot < 0 || static_cast<size_t> (slot) >= slots.size())
        return {};
    return slots[static_cast<size_t> (slot)];
}

int PresetManager::slotCount() const
{
    const juce::ScopedLock sl (state.getLock());
    return static_cast<int> (slots.size());
}

PresetManager::SlotPreset& PresetManager::activeRecord()
{
    // Callers hold the State's lock. The State always has at least one slot.
    const auto last = static_cast<int> (slots.size()) - 1;
    // Clamps the active slot, for example slot 5 with two slots gives slot 1, so a stale index
    // never reads past the vector.
    return slots[static_cast<size_t> (juce::jlimit (0, last, state.getActiveSlot()))];
}

const PresetManager::SlotPreset& PresetManager::activeRecord() const
{
    return const_cast<PresetManager*> (this)->activeRecord();
}

void PresetManager::setActiveRecord (SlotPreset record)
{
    const juce::ScopedLock sl (state.getLock());
    activeRecord() = std::move (record);
}

void PresetManager::shareSavedWithTwins (const PresetId& id, const juce::ValueTree& saved)
{
    const juce::ScopedLock sl (state.getLock());
    const auto active = static_cast<size_t> (state.getActiveSlot());
    for (size_t i = 0; i < slots.size(); ++i)
        if (i != active && slots[i].origin == userPreset && slots[i].id == id)
            slots[i].saved = saved.createCopy();
}

juce::File PresetManager::fileOf (const PresetId& id) const
{
    // Factory ids and the built-in default's empty path give a default juce::File, which never
    // exists as a file, so callers treat them as having no file.
    if (id.kind != PresetId::user || id.path.isEmpty())
        return {};
    return store.fileForPath (id.path);
}

void PresetManager::changed()
{
    if (onChange)
        onChange();
}

//==============================================================================
int PresetManager::loadInternal (const PresetId& id)
{
    PresetReadResult read;
    juce::String builtInName;

    if (id.kind == PresetId::user)
    {
        if (id.path.isNotEmpty())
            read = store.read (store.fileForPath (id.path));
    }
    else if (id.kind == PresetId::factory)
    {
        if (const auto preset = library.findEmbedded (id))
        {
            // A negative length from the embedded bank is clamped to zero before it is used as a
            // size.
            read = store.validate (PresetStore::parse (preset->text, static_cast<size_t> (juce::jmax (0, preset->length))));
            builtInName = preset->name;
        }
    }

    int code = read.code;
    // A file that reads fine but that the State refuses still counts as a failure.
    if (code == PresetReadResult::ok && ! state.loadPresetTree (read.payload))
        code = PresetReadResult::notAPreset;

    const auto text = id.toString();
    if (code != PresetReadResult::ok)
    {
        // Failed ids are remembered so that step skips them instead of trying the same broken
        // preset again, and a later successful load removes the id.
        failedIds.addIfNotAlreadyThere (text);
        changed();
        return code;
    }

    failedIds.removeString (text);

    SlotPreset record;
    record.id = id;
    // User presets take their name from the last path component with its look-alike characters
    // turned back, while factory presets use the bank's name.
    record.name = id.kind == PresetId::user ? PresetStore::toDisplayName (lastComponent (id.path), true) : builtInName;
    record.origin = id.kind == PresetId::user ? userPreset : factoryPreset;
    // The baseline is what the State reports after loading, not the file's text, so isDirty
    // compares like with like.
    record.saved = state.savePresetTree();
    setActiveRecord (std::move (record));

    changed();
    return PresetReadResult::ok;
}

bool PresetManager::applyDefault()
{
    const auto id = defaultId();
    // With no default set, or a default that fails to load, the factory values are applied. This
    // branch does not call changed() itself, so callers such as step call it.
    if (id.path.isNotEmpty() && loadInternal (id) == PresetReadResult::ok)
        return true;

    // The reset runs inside a transaction so that it applies as one change.
    state.beginTransaction ({});
    state.applyFactoryDefaults (FactoryScope::Preset);
    state.commitTransaction();
    becomeDefault();
    return false;
}

void PresetManager::initPatch()
{
    state.beginTransaction ({});
    state.applyFactoryDefaults (FactoryScope::Preset);
    state.commitTransaction();
    becomeDefault();
    changed();
}

void PresetManager::becomeDefault()
{
    SlotPreset record;
    // A user id with an empty path, so fileOf gives no file and the record can never be saved over
    // a file.
    record.id = { PresetId::user, {} };
    record.name = "Default";
    record.origin = builtInDefault;
    record.saved = state.savePresetTree();
    setActiveRecord (std::move (record));
}

int PresetManager::step (int delta)
{
    const auto list = library.scan();
    const int n = static_cast<int> (list.size());

    if (n == 0)
    {
        applyDefault();
        changed();
        return 0;
    }

    const auto now = current();
    int position = -1;
    if (now.origin == builtInDefault)
    {
        // The default sits just past the last listed preset in a ring of n + 1 positions.
        position = n;
    }
    else
    {
        for (int i = 0; i < n && position < 0; ++i)
            if (list[static_cast<size_t> (i)].kind == now.id.kind && list[static_cast<size_t> (i)].path == now.id.path)
                position = i;
        if (position < 0)
            position = delta > 0 ? -1 : 0;
    }

    const int ring = n + 1;
    int c = position + delta;
    for (int attempts = ring; attempts > 0; --attempts, c += delta)
    {
        // This modulo stays non-negative for negative c. For example, with n = 3 the ring is 4 and
        // c = -1 gives 3, the default.
        const int o = ((c % ring) + ring) % ring;
        if (o == n)
        {
            applyDefault();
            changed();
            return 0;
        }

        const auto id = list[static_cast<size_t> (o)].id();
        if (! failedIds.contains (id.toString()) && loadInternal (id) == PresetReadResult::ok)
            return 0;
    }

    // Gives 3 when a full ring of attempts loaded nothing.
    return PresetReadResult::notAPreset;
}

bool PresetManager::revertToSaved()
{
    const auto record = current();
    // Presets that have a source are reloaded from it. Orphans, the default and failed reloads
    // fall back to the baseline payload.
    if ((record.origin == userPreset || record.origin == factoryPreset) && loadInternal (record.id) == PresetReadResult::ok)
        return true;

    if (record.saved.isValid() && state.loadPresetTree (record.saved))
    {
        changed();
        return true;
    }
    return false;
}

//==============================================================================
bool PresetManager::isDirty() const
{
    const juce::ScopedLock sl (state.getLock());
    const auto& record = activeRecord();
    // An invalid baseline, as on a fresh instance, is never dirty.
    return record.saved.isValid() && ! state.savePresetTree().isEquivalentTo (record.saved);
}

bool PresetManager::canSave() const
{
    const auto record = current();
    if (record.origin == userPreset)
        return isDirty() && fileOf (record.id).existsAsFile();
    // An orphan can be saved even without changes, which writes its vanished file again.
    return record.origin == orphan && record.id.kind == PresetId::user;
}

juce::ValueTree PresetManager::buildPresetDocument() const
{
    return state.savePresetTree();
}

juce::Result PresetManager::save()
{
    if (! canSave())
        return juce::Result::fail ("Nothing to save");

    const auto record = current();
    const auto file = fileOf (record.id);
    if (file == juce::File())
        return juce::Result::fail ("Nothing to save");

    // The folder may have vanished along with an orphan's file.
    file.getParentDirectory().createDirectory();
    const auto written = store.write (file, buildPresetDocument(), {});
    if (written.failed())
        return written;

    const auto saved = state.savePresetTree();
    {
        const juce::ScopedLock sl (state.getLock());
        auto& active = activeRecord();
        // A saved orphan becomes a user preset again.
        active.origin = userPreset;
        active.saved = saved;
    }
    shareSavedWithTwins (record.id, saved);
    changed();
    return juce::Result::ok();
}

juce::Result PresetManager::saveAs (const juce::String& name, const juce::String& folder)
{
    const auto check = store.checkName (name, folder);
    if (check.failed())
        return check;

    const auto file = store.fileForName (name, folder);
    file.getParentDirectory().createDirectory();
    const auto written = store.write (file, buildPresetDocument(), {});
    if (written.failed())
        return written;

    SlotPreset record;
    record.id = { PresetId::user, store.pathForFile (file) };
    // The display name comes from the file actually written, so it matches what later scans and
    // loads show.
    record.name = PresetStore::toDisplayName (file.getFileName().dropLastCharacters (store.extension().length()), true);
    record.origin = userPreset;
    record.saved = state.savePresetTree();
    const auto id = record.id;
    const auto saved = record.saved;
    setActiveRecord (std::move (record));
    shareSavedWithTwins (id, saved);
    changed();
    return juce::Result::ok();
}

juce::Result PresetManager::renameCurrent (const juce::String& newName)
{
    const auto record = current();
    if (record.origin != userPreset)
        return juce::Result::fail ("Only saved user presets can be renamed");

    const auto currentFile = fileOf (record.id);
    // The name is checked against the preset's own folder, because the renamed file stays there.
    const auto check = store.checkName (newName, folderOf (record.id.path));
    if (check.failed())
        return check;

    const auto target = folders::child (currentFile.getParentDirectory(),
                                        PresetStore::toFileName (PresetStore::cleanName (newName)) + store.extension());
    const auto display = PresetStore::toDisplayName (target.getFileName().dropLastCharacters (store.extension().length()), true);

    // A change of letter case only: nothing to do.
    if (target.getFullPathName().equalsIgnoreCase (currentFile.getFullPathName()))
        return juce::Result::ok();

    if (folders::nameTaken (target))
        return juce::Result::fail ("A preset named \"" + display + "\" already exists");

    if (! currentFile.moveFileTo (target))
        return juce::Result::fail ("Couldn't rename " + currentFile.getFileName() + " (no write access?)");

    const PresetId renamed { PresetId::user, store.pathForFile (target) };
    {
        const juce::ScopedLock sl (state.getLock());
        // Each slot holding the same user preset follows the rename, not only the active one.
        for (auto& slot : slots)
            if (slot.origin == userPreset && slot.id == record.id)
            {
                slot.id = renamed;
                slot.name = display;
            }
    }
    changed();
    return juce::Result::ok();
}

juce::Result PresetManager::deleteCurrent()
{
    const auto record = current();
    if (record.origin != userPreset)
        return juce::Result::fail ("Only saved user presets can be deleted");

    const auto file = fileOf (record.id);
    // A file that is already gone counts as deleted.
    if (file.existsAsFile() && ! file.deleteFile())
        return juce::Result::fail ("Couldn't delete " + record.name + " (no write access?)");

    {
        const juce::ScopedLock sl (state.getLock());
        auto& active = activeRecord();
        active.id = { PresetId::user, {} };
        active.name = {};
        // The baseline stays, so revertToSaved can still restore the payload after the file is
        // gone.
        active.origin = none;
    }
    changed();
    return juce::Result::ok();
}

juce::Result PresetManager::importFile (const juce::File& source)
{
    const auto base = PresetStore::sanitizeName (source.getFileNameWithoutExtension());
    const auto folder = store.userPresetsDir();

    auto target = folders::child (folder, base + store.extension());
    // A taken name gets a number, for example "Bass" then "Bass 2" then "Bass 3", until
    // folders::nameTaken says it is free.
    for (int n = 2; folders::nameTaken (target); ++n)
        target = folders::child (folder, base + " " + juce::String (n) + store.extension());

    const auto copyFailed = [&] (const juce::String& reason) {
        return juce::Result::fail ("Couldn't copy " + source.getFileName() + " into the preset library: " + reason);
    };

    if (const auto why = whyNotARegularFile (source); why.isNotEmpty())
        return copyFailed (why);

    // A file over the preset limit is refused before anything is copied.
    const auto read = BoundedFileRead::of (source, store.maxBytes());
    if (read.status == BoundedFileRead::tooLarge)
        return juce::Result::fail (PresetReadResult::textFor (PresetReadResult::tooLarge));
    if (read.status != BoundedFileRead::ok)
        return copyFailed ("it could not be read");

    folder.createDirectory();
    if (const auto copied = AtomicFileWrite::replace (target, read.bytes); copied.failed())
        return copyFailed (copied.reason);

    // The copy is loaded as a user preset, so the import also makes it the active slot's preset.
    const auto code = loadInternal ({ PresetId::user, store.pathForFile (target) });
    if (code == PresetReadResult::ok)
        return juce::Result::ok();
    return juce::Result::fail (PresetReadResult::textFor (code));
}

bool PresetManager::refreshCurrentExists()
{
    bool flipped = false;
    {
        const juce::ScopedLock sl (state.getLock());
        auto& active = activeRecord();
        // Works both ways, so a file that was restored outside the plug-in turns the orphan back
        // into a user preset.
        if (active.origin == userPreset && ! fileOf (active.id).existsAsFile())
        {
            active.origin = orphan;
            flipped = true;
        }
        else if (active.origin == orphan && fileOf (active.id).existsAsFile())
        {
            active.origin = userPreset;
            flipped = true;
        }
    }

    // Listeners are called only on a change, and only after the lock is released.
    if (flipped)
        changed();
    return flipped;
}

void PresetManager::followRepairedFile (SlotPreset& record) const
{
    juce::StringArray parts;
    // Splitting on "/" makes each component pass through portableName separately, so a colon
    // inside a component becomes the division slash.
    parts.addTokens (record.id.path, "/", "");
    if (parts.isEmpty())
        return;
    for (auto& part : parts)
        part = PresetStore::portableName (part, true);

    const auto repaired = parts.joinIntoString ("/");
    // The record moves only when the repaired path differs and its file exists, and otherwise the
    // caller decides.
    if (repaired != record.id.path && store.fileForPath (repaired).existsAsFile())
    {
        record.id = { PresetId::user, repaired };
        record.name = PresetStore::toDisplayName (lastComponent (repaired), true);
    }
}

//==============================================================================
juce::String PresetManager::originText (std::int32_t origin)
{
    switch (origin)
    {
        case userPreset:     return "user";
        case factoryPreset:  return "factory";
        case orphan:         return "orphan";
        case builtInDefault: return "default";
        // Any unknown origin is written as "none", which originFromText reads back as none.
        default:             return "none";
    }
}

std::int32_t PresetManager::originFromText (const juce::String& text)
{
    if (text == "user")    return userPreset;
    if (text == "factory") return factoryPreset;
    if (text == "orphan")  return orphan;
    if (text == "default") return builtInDefault;
    // Unknown or missing text, as from an older or edited session, gives none.
    return none;
}

void PresetManager::writeSection (juce::ValueTree& section) const
{
    const juce::ScopedLock sl (state.getLock());
    for (const auto& record : slots)
    {
        // One SLOT child per slot, in slot order, because readSection matches children to slots by
        // position.
        juce::ValueTree slot (slotType);
        slot.setProperty (idProp, record.id.toString(), nullptr);
        slot.setProperty (nameProp, record.name, nullptr);
        slot.setProperty (originProp, originText (record.origin), nullptr);
        if (record.saved.isValid())
            slot.appendChild (record.saved.createCopy(), nullptr);
        section.appendChild (slot, nullptr);
    }
}

void PresetManager::readSection (const juce::ValueTree& section)
{
    {
        const juce::ScopedLock sl (state.getLock());
        // Extra children in the session are ignored, and slots beyond the session's children keep
        // their current records.
        const auto count = juce::jmin (section.getNumChildren(), static_cast<int> (slots.size()));
        for (int i = 0; i < count; ++i)
        {
            const auto child = section.getChild (i);
            SlotPreset record;
            record.id = PresetId::fromString (child.getProperty (idProp).toString());
            record.name = child.getProperty (nameProp).toString();
            record.origin = originFromText (child.getProperty (originProp).toString());
            if (child.getNumChildren() > 0)
                record.saved = child.getChild (0).createCopy();

            // A user preset whose file is missing first tries its repaired path and becomes an
            // orphan only if that also fails.
            if (record.origin == userPreset && ! fileOf (record.id).existsAsFile())
            {
                followRepairedFile (record);
                if (! fileOf (record.id).existsAsFile())
                    record.origin = orphan;
            }

            slots[static_cast<size_t> (i)] = std::move (record);
        }
    }
    // Called after the lock is released, so onChange never runs under the State's lock.
    changed();
}

} // namespace keldane
