/*
 * Finds the per-user product folder under the maker folder and, once per process for each target
 * path, merges into it the folders made under older spellings of the maker name. `userProductDir`
 * goes through `adopt`, which builds the target with `productDir`, asks `legacyDirs` for
 * candidates and hands each one to `mergeMove`. `legacyDirs` drops the target itself (compared
 * without case), the home folder or any folder above it, and repeated candidates. A process-wide
 * mutex and a set of adopted paths keep the merge from running twice for one target, even across
 * threads.
 */
#include "AppDataDir.h"
#include "FolderUtils.h"

#include <mutex>
#include <set>

namespace keldane::appDataDir
{
namespace
{

const char* const currentVendor = "Keldane";

juce::String legalName (const juce::String& product)
{
    return juce::File::createLegalFileName (product);
}

// A product name that would make a candidate step out of its maker folder.
bool usableComponent (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != "..";
}

// Never merge the home folder, or a folder holding it, into the product folder.
bool isHomeOrAbove (const juce::File& folder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Whole paths are compared exactly: a candidate equal to home, or any ancestor of home, is
    // rejected.
    return folder == home || home.isAChildOf (folder);
}

bool samePathIgnoringCase (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

} // namespace

juce::File userBaseDir()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File userProductDir (const juce::String& product)
{
    return adopt (userBaseDir(), product);
}

juce::File productDir (const juce::File& base, const juce::String& product)
{
    // `folders::child` keeps the legal product name as a single path component, so names such as
    // "~x" stay inside the maker folder.
    return folders::child (folders::child (base, currentVendor), legalName (product));
}

juce::StringArray legacyVendors()
{
    return { "Keldane", "Keldane Digital", "keldane", "keldane digital" };
}

juce::Array<juce::File> legacyDirs (const juce::File& base, const juce::String& product)
{
    juce::Array<juce::File> result;
    const auto legal = legalName (product);
    if (! usableComponent (legal))
        return result;

    const auto target = productDir (base, product);

    juce::Array<juce::File> roots { base };
    // For the user data folder, its parent is searched too, so candidates such as parent/Keldane
    // Digital/<product> are also collected.
    if (base == userBaseDir())
        roots.add (base.getParentDirectory());

    for (const auto& root : roots)
    {
        for (const auto& vendor : legacyVendors())
        {
            const auto candidate = folders::child (folders::child (root, vendor), legal);

            // Example: with base B, vendor "Keldane" under B yields the target itself, and
            // "keldane" differs only in case; both are skipped, while the same spellings under B's
            // parent remain candidates.
            if (samePathIgnoringCase (candidate, target) || isHomeOrAbove (candidate))
                continue;

            bool listed = false;
            // Case-insensitive linear check, so spellings differing only in case are added once;
            // the first in `legacyVendors` order is kept.
            for (const auto& existing : result)
                listed = listed || samePathIgnoringCase (existing, candidate);

            if (! listed)
                result.add (candidate);
        }
    }

    return result;
}

int mergeMove (const juce::File& source, const juce::File& target)
{
    // Refuses a linked or missing source, a source equal to the target, and a target inside the
    // source, which would otherwise move a folder into itself.
    if (! folders::isRealFolder (source) || source == target || target.isAChildOf (source))
        return 0;

    if (! target.isDirectory() && ! target.createDirectory().wasOk())
        return 0;

    int moved = 0;
    for (const auto& entry : folders::entriesOf (source))
    {
        const auto destination = folders::child (target, entry.getFileName());

        // Two real folders merge recursively. A file, or a folder facing a free name, moves whole.
        // Anything already at the destination, including a dangling link, leaves the entry behind.
        if (folders::isRealFolder (entry) && folders::isRealFolder (destination))
            moved += mergeMove (entry, destination);
        else if (! folders::nameTaken (destination) && entry.moveFileTo (destination))
            ++moved;
        // Anything else is a name clash: the entry stays behind.
    }

    // Runs even after a partial merge; the source goes away only when nothing but ".DS_Store"
    // remains in it.
    folders::removeIfEmptyOrOnlyDsStore (source);
    return moved;
}

juce::File adopt (const juce::File& base, const juce::String& product)
{
    const auto target = productDir (base, product);

    // Function-local statics are initialised once, thread-safely, and shared by every call in the
    // process.
    static std::mutex mutex;
    static std::set<juce::String> adopted;

    const std::lock_guard<std::mutex> guard (mutex);
    // `.second` is false for a path already in the set, so later calls return at once without
    // touching the disk. The path is recorded before merging, so a merge that moved nothing is not
    // retried in this process.
    if (! adopted.insert (target.getFullPathName()).second)
        return target;

    for (const auto& older : legacyDirs (base, product))
        mergeMove (older, target);

    return target;
}

} // namespace keldane::appDataDir
