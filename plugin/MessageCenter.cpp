/*
 * Queues user notices from any thread and presents them on the message thread, remembering which
 * once-only notices were shown. report adds a notice under a lock, merging same-key ones and
 * capping at maxPending, then posts a delivery through a weak reference, so none runs after
 * destruction. deliver sorts by severity, takes the whole queue, skips shown ones and hands the
 * rest to the presenter; without one it shows severity 3 in a native box. Notices not taken go
 * back. Memory of shown notices is a per-centre set, a process-wide set behind a static lock, or
 * the marker XML file.
 */
#include "plugin/MessageCenter.h"

#include "state/AtomicFileWrite.h"

#include "xml/UntrustedXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <sys/stat.h>

namespace keldane
{
namespace
{
    /** Modification time in nanoseconds and size; a missing file reads as 0 and 0. */
    std::pair<juce::int64, juce::int64> fileStamp (const juce::File& file)
    {
        // A failed stat, such as for a missing file, reads as 0 and 0; the members start at -1, so
        // the first reload always runs.
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return { 0, 0 };
        return { (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec,
                 (juce::int64) info.st_size };
    }

    constexpr int maxMarkerDepth = 32;
} // namespace

MessageCenter::MessageCenter (const juce::File& file)
    : markerFile (file)
{
    self = this;
}

MessageCenter::~MessageCenter()
{
    // Invalidates weak references so deliveries still queued on the message thread find no centre.
    masterReference.clear();
}

juce::CriticalSection& MessageCenter::processLock()
{
    // Function-local static: one lock shared by every centre in the process, created on first use.
    static juce::CriticalSection processWide;
    return processWide;
}

std::set<juce::String>& MessageCenter::processShown()
{
    static std::set<juce::String> keys;
    return keys;
}

void MessageCenter::report (Notice notice)
{
    // Runs before the duplicate check and the cap, so it also sees notices that are then dropped.
    if (observer)
        observer (notice);

    {
        const juce::ScopedLock sl (lock);

        // A notice whose key is already queued is dropped and posts no delivery; the earlier one
        // has posted its own.
        for (auto& waiting : pending)
            if (waiting.key == notice.key)
                return;

        if ((int) pending.size() >= maxPending)
        {
            // When the queue is full, the oldest notice below severity 3 makes room. If all 32 are
            // severity 3, the new notice is dropped.
            auto evict = std::find_if (pending.begin(), pending.end(), [] (const Notice& n) { return n.severity != 3; });
            if (evict == pending.end())
                return;
            pending.erase (evict);
        }

        pending.push_back (std::move (notice));
    }

    juce::MessageManager::callAsync ([weak = self]
    {
        if (auto* centre = weak.get())
            centre->deliver();
    });
}

void MessageCenter::deliver()
{
    // Without a presenter the queue is left alone unless something can be shown now, so a later
    // presenter still gets the lower notices.
    if (! presenter)
    {
        const juce::ScopedLock sl (lock);
        if (std::none_of (pending.begin(), pending.end(), [] (const Notice& n) { return n.severity == 3; }))
            return;
    }

    std::vector<Notice> taken;
    {
        const juce::ScopedLock sl (lock);
        // Stable, so same-severity notices keep report order: severities 1,3,2,3 become 3,3,2,1.
        std::stable_sort (pending.begin(), pending.end(), [] (const Notice& a, const Notice& b) { return a.severity > b.severity; });
        // Empties the queue so the presenter and the message box run without the lock held, and
        // reports made meanwhile queue on their own.
        taken.swap (pending);
    }

    for (auto& notice : taken)
    {
        // Already-shown notices are discarded, not put back.
        if (alreadyShown (notice))
            continue;

        if (presenter)
        {
            // This path does not call markShown; a refused notice waits for the next delivery.
            if (! presenter (notice))
                putBack (notice);
        }
        else if (notice.severity == 3 && showFloatingWindow (notice))
        {
            markShown (notice);
        }
        else
        {
            putBack (notice);
        }
    }
}

void MessageCenter::putBack (const Notice& notice)
{
    const juce::ScopedLock sl (lock);
    // Putting back never evicts: over the cap the notice is lost.
    if ((int) pending.size() < maxPending)
        pending.push_back (notice);
}

std::vector<Notice> MessageCenter::pendingNotices() const
{
    const juce::ScopedLock sl (lock);
    return pending;
}

bool MessageCenter::alreadyShown (const Notice& notice)
{
    switch (notice.scope)
    {
        case Notice::perInstance:
            return instanceShown.count (notice.key) > 0;

        case Notice::perProcess:
        {
            const juce::ScopedLock sl (processLock());
            return processShown().count (notice.key) > 0;
        }

        case Notice::perMachine:
        {
            // With a marker file only the file decides. Without one, the process set stands in,
            // since markShown also records per-machine keys there.
            if (machineShown (notice.key))
                return true;
            if (markerFile != juce::File())
                return false;
            const juce::ScopedLock sl (processLock());
            return processShown().count (notice.key) > 0;
        }

        default:
            return false;
    }
}

void MessageCenter::markShown (const Notice& notice)
{
    switch (notice.scope)
    {
        case Notice::perMachine:
            markMachineShown (notice.key);
            // Per-machine keys also go into the process set, which alreadyShown consults when
            // there is no marker file.
            [[fallthrough]];
        case Notice::perProcess:
        {
            const juce::ScopedLock sl (processLock());
            processShown().insert (notice.key);
            break;
        }
        case Notice::perInstance:
            instanceShown.insert (notice.key);
            break;
        default:
            break;
    }
}

bool MessageCenter::showFloatingWindow (const Notice& notice)
{
    // Returning false puts the notice back, so it is retried on a later delivery.
    if (quiet && quiet())
        return false;
    if (juce::Desktop::getInstance().isHeadless())
        return false;

    // The box opens asynchronously, so true means it was requested, not seen.
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, notice.title, notice.text);
    return true;
}

void MessageCenter::reloadMarkerIfChanged()
{
    const auto [stamp, size] = fileStamp (markerFile);
    // Unchanged time and size skip reparsing; a missing file stays at 0 and 0, so it is not
    // rechecked each time.
    if (stamp == markerStampNs && size == markerSize)
        return;

    markerStampNs = stamp;
    markerSize = size;
    // Reset first so an unreadable, oversized or unparsable file leaves an empty tree, not the old
    // one.
    markerTree = juce::ValueTree ("KELDANE_NOTICES");

    juce::MemoryBlock bytes;
    // The size check comes before loading, so oversized files are never read.
    if (markerFile.existsAsFile() && markerFile.getSize() <= maxMarkerFileBytes && markerFile.loadFileAsData (bytes))
        if (auto tree = parseMarkerBytes (bytes.getData(), bytes.getSize()); tree.isValid())
            markerTree = tree;
}

juce::ValueTree MessageCenter::parseMarkerText (const juce::String& text)
{
    // Byte count without the terminator.
    return parseMarkerBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::ValueTree MessageCenter::parseMarkerBytes (const void* data, size_t size)
{
    // The file is outside input: anything but a plain, well-formed document is refused.
    if (auto xml = parseUntrustedXml (data, size, { .maxBytes = (size_t) maxMarkerFileBytes, .maxDepth = maxMarkerDepth }))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

bool MessageCenter::machineShown (const juce::String& key)
{
    if (markerFile == juce::File())
        return false;

    reloadMarkerIfChanged();
    // Any child with a matching key counts, whatever its type or the root's name.
    for (const auto& child : markerTree)
        if (child.hasProperty ("key") && child["key"].toString() == key)
            return true;
    return false;
}

void MessageCenter::markMachineShown (const juce::String& key)
{
    if (markerFile == juce::File())
        return;

    reloadMarkerIfChanged();
    // A key already in the file causes no rewrite.
    for (const auto& child : markerTree)
        if (child.hasProperty ("key") && child["key"].toString() == key)
            return;

    juce::ValueTree shown ("SHOWN");
    shown.setProperty ("key", key, nullptr);
    markerTree.appendChild (shown, nullptr);

    // A failed write only means the notice may show once more: nothing to report.
    markerFile.getParentDirectory().createDirectory();
    if (auto xml = markerTree.createXml())
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text);
        AtomicFileWrite::replace (markerFile, text.getData(), text.getDataSize());
    }

    // Takes the stamp after the write so the next reload does not reparse this centre's own write.
    // After a failed write the in-memory tree still holds the key until the file changes.
    const auto [stamp, size] = fileStamp (markerFile);
    markerStampNs = stamp;
    markerSize = size;
}

} // namespace keldane
