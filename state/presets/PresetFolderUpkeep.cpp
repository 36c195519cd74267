// One-time upkeep of the "User Presets" folder: adopting an older "Presets" folder, merging
// older presets without losing any, and giving file names their portable form.

#include "PresetStore.h"

#include "FileStamp.h"
#include "FolderUtils.h"

namespace keldane
{
namespace
{

// Depth 0 is the "User Presets" folder itself, so names are repaired down to 8 levels below it;
// deeper folders keep their names.
constexpr int maxRepairDepth = 8;

bool isNewer (const juce::File& a, const juce::File& b)
{
    const auto sa = FileStamp::of (a);
    const auto sb = FileStamp::of (b);
    // Seconds decide first and nanoseconds only on a tie: (10 s, 0 ns) is newer than (9 s, 999
    // ns).
    return sa.seconds > sb.seconds || (sa.seconds == sb.seconds && sa.nanoseconds > sb.nanoseconds);
}

} // namespace

void PresetStore::adoptLegacyUserDir() const
{
    const auto older = folders::child (productDir(), "Presets");
    if (! folders::isRealFolder (older))
        return;

    const auto current = userPresetsDir();
    // When nothing carries the new name yet, a single rename adopts the whole old folder;
    // otherwise its contents are merged entry by entry.
    if (! folders::nameTaken (current) && older.moveFileTo (current))
        return;

    mergeLegacyPresets (older, current);
}

void PresetStore::mergeLegacyPresets (const juce::File& source, const juce::File& target)
{
    if (! target.isDirectory() && ! target.createDirectory().wasOk())
        return;

    for (const auto& entry : folders::entriesOf (source))
    {
        const auto destination = folders::child (target, entry.getFileName());

        if (folders::isRealFolder (entry))
        {
            // A folder merges into a matching real folder, or into a free name that the recursive
            // call creates. A folder facing a file or a link stays behind.
            if (! folders::nameTaken (destination) || folders::isRealFolder (destination))
                mergeLegacyPresets (entry, destination);
            continue;
        }

        if (! folders::nameTaken (destination))
        {
            entry.moveFileTo (destination);
        }
        else if (destination.isDirectory())
        {
            // A file facing a folder of the same name stays behind.
        }
        else if (entry.hasIdenticalContentTo (destination))
        {
            // Same content means the legacy copy adds nothing, so it is deleted.
            entry.deleteFile();
        }
        else if (isNewer (entry, destination))
        {
            // The newer legacy file takes the name only after the existing file has been moved
            // aside; if that move fails, both stay where they are.
            if (destination.moveFileTo (olderCopyName (destination)))
                entry.moveFileTo (destination);
        }
        else
        {
            // An older, or equally old, legacy file with different content goes beside the current
            // one under an "(older)" name, so no preset is lost.
            entry.moveFileTo (olderCopyName (destination));
        }
    }

    folders::removeIfEmptyOrOnlyDsStore (source);
}

juce::File PresetStore::olderCopyName (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();
    const auto ext = file.getFileExtension();

    // Example for "Lead.x": first "Lead (older).x", then "Lead (older) 2.x", "Lead (older) 3.x"
    // and so on, until the name is free.
    auto candidate = folders::child (folder, stem + " (older)" + ext);
    for (int n = 2; folders::nameTaken (candidate); ++n)
        candidate = folders::child (folder, stem + " (older) " + juce::String (n) + ext);
    return candidate;
}

void PresetStore::repairFileNames() const
{
    repairFileNamesIn (userPresetsDir(), 0);
}

void PresetStore::repairFileNamesIn (const juce::File& folder, int depth) const
{
    if (depth > maxRepairDepth || ! folders::isRealFolder (folder))
        return;

    for (auto entry : folders::entriesOf (folder))
    {
        const auto name = entry.getFileName();
        // Hidden entries such as ".DS_Store" are left alone.
        if (name.startsWithChar ('.'))
            continue;

        const bool isFolder = folders::isRealFolder (entry);
        juce::String base, suffix;
        if (isFolder)
        {
            base = name;
        }
        else if (name.endsWithIgnoreCase (presetSpec.extension))
        {
            base = name.dropLastCharacters (presetSpec.extension.length());
            // The suffix keeps the file's own letter case for the extension, so only the stem is
            // rewritten.
            suffix = name.substring (base.length());
        }
        else
        {
            continue;
        }

        const auto newBase = portableName (base, true);
        if (newBase != base)
        {
            const auto renamed = folders::child (folder, newBase + suffix);
            // On a clash the entry keeps its old name. `entry` is updated only after a successful
            // move, so the recursion below enters the folder at its current path.
            if (! folders::nameTaken (renamed) && entry.moveFileTo (renamed))
                entry = renamed;
        }

        if (isFolder)
            repairFileNamesIn (entry, depth + 1);
    }
}

} // namespace keldane
