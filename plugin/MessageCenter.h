#pragma once

#include "plugin/Notice.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <set>
#include <vector>

namespace keldane
{

/**
    Collects notices from any thread and hands them, on the message thread, to
    whoever presents them (the editor's notice display). Without a presenter,
    only severity-3 notices are shown, in a native message box. Remembers which
    once-only notices were shown: per instance, per process, or per machine in
    the marker file ("notices.xml").

        MessageCenter centre (productDir.getChildFile ("notices.xml"));
        centre.report ({ 1, "appconfig-write", "Settings not saved", message, Notice::perProcess });
*/
class MessageCenter
{
public:
    static constexpr int maxPending = 32;
    static constexpr juce::int64 maxMarkerFileBytes = 1 << 20;

    /** An empty file means no machine memory. No file access here. */
    explicit MessageCenter (const juce::File& markerFile);
    ~MessageCenter();

    /** Takes the notice over; returns false when it cannot (the centre keeps it). */
    std::function<bool (const Notice&)> presenter;
    /** While this returns true no native message box opens. */
    std::function<bool()> quiet;
    /** Sees every reported notice, on the reporting thread. */
    std::function<void (const Notice&)> observer;

    /** Any thread: queues the notice and posts one delivery to the message thread. */
    void report (Notice notice);
    /** Message thread: hands pending notices on. */
    void deliver();

    bool alreadyShown (const Notice& notice);
    void markShown (const Notice& notice);
    bool showFloatingWindow (const Notice& notice);

    bool machineShown (const juce::String& key);
    void reloadMarkerIfChanged();
    void markMachineShown (const juce::String& key);

    /** The marker tree a "notices.xml" text gives: any XML document, whatever its root; an
        invalid tree for text that is not XML, too deeply nested or larger than the file limit. */
    static juce::ValueTree parseMarkerText (const juce::String& text);
    static juce::ValueTree parseMarkerBytes (const void* data, size_t size);

    /** Snapshot of the queue (for tests and diagnostics). */
    std::vector<Notice> pendingNotices() const;

    static juce::CriticalSection& processLock();
    static std::set<juce::String>& processShown();

private:
    void putBack (const Notice& notice);

    juce::File markerFile;
    juce::ValueTree markerTree { "KELDANE_NOTICES" };
    juce::int64 markerStampNs = -1;
    juce::int64 markerSize = -1;

    std::vector<Notice> pending;
    std::set<juce::String> instanceShown;
    juce::CriticalSection lock;

    // Made once in the constructor: copying a weak reference is thread-safe,
    // creating the first one is not, and report() copies it from any thread.
    juce::WeakReference<MessageCenter> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MessageCenter)
};

} // namespace keldane
