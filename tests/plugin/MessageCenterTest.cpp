/*
 * Exercises MessageCenter, which queues reported notices, hands them to a presenter callback in
 * severity order when deliver runs, and remembers shown notices by scope, either in memory or in a
 * marker XML file on disk. The observer sees every report, even one whose key is already queued,
 * while the queue keeps one entry per key. A presenter that returns true takes the notice off the
 * queue, and one that returns false leaves it waiting. TempDir supplies a marker path in a folder
 * of its own, freshKey keeps process-wide memory from one test out of the next, and Recorder
 * accepts and logs every key.
 */
#include "plugin/MessageCenter.h"

#include <gtest/gtest.h>

using keldane::MessageCenter;
using keldane::Notice;

namespace
{
    struct TempDir
    {
        // createTempFile only picks an unused path; the constructor turns it into a folder, and
        // the destructor removes it with everything inside, so each test starts without a marker
        // file.
        juce::File dir = juce::File::createTempFile ("zrnotices");
        TempDir() { dir.createDirectory(); }
        ~TempDir() { dir.deleteRecursively(); }
        juce::File marker() const { return dir.getChildFile ("notices.xml"); }
    };

    /** A unique key per call, so process-wide memory never leaks between tests. */
    juce::String freshKey (const char* base)
    {
        // Static, so it keeps counting across every call in the process: freshKey ("scope") gives
        // "scope-1", the next call "scope-2", and no two cases ever share a key.
        static int counter = 0;
        return juce::String (base) + "-" + juce::String (++counter);
    }

    Notice notice (int severity, const juce::String& key, int scope = Notice::everyTime)
    {
        // The title is built from the key and the text is fixed; scope defaults to everyTime, so
        // shown-once memory never suppresses the notice unless a test asks for it.
        return { severity, key, "Title " + key, "Text", scope };
    }

    /** Presenter that accepts everything and records the keys. */
    struct Recorder
    {
        juce::StringArray keys;
        std::function<bool (const Notice&)> presenter()
        {
            // Captures this, so the Recorder must outlive any deliver that uses the returned
            // presenter; returning true is what lets deliver drop the notice from the queue.
            return [this] (const Notice& n) { keys.add (n.key); return true; };
        }
    };
} // namespace

TEST (MessageCenter, DuplicateReportsAreDeliveredOnceButObservedTwice)
{
    // An empty file gives the centre no marker file, so machine-scope memory stays inside the
    // process.
    MessageCenter centre ({});
    int observed = 0;
    centre.observer = [&] (const Notice&) { ++observed; };

    centre.report (notice (1, "dup"));
    centre.report (notice (1, "dup"));
    // The observer counts both reports, but the second one with key "dup" does not add a second
    // queue entry.
    EXPECT_EQ (observed, 2);
    EXPECT_EQ (centre.pendingNotices().size(), 1u);

    Recorder r;
    centre.presenter = r.presenter();
    centre.deliver();
    EXPECT_EQ (r.keys, juce::StringArray ({ "dup" }));
    EXPECT_TRUE (centre.pendingNotices().empty());
}

TEST (MessageCenter, WithoutPresenterOrdinaryNoticesWaitAndTopNoticesStayWhenQuiet)
{
    MessageCenter centre ({});
    centre.quiet = [] { return true; };
    // No presenter is set yet, so deliver has nowhere to show this severity-1 notice and it stays
    // queued.
    centre.report (notice (1, "waits"));
    centre.deliver();
    EXPECT_EQ (centre.pendingNotices().size(), 1u);

    centre.report (notice (3, "urgent"));
    centre.deliver(); // quiet: no native box, both wait
    EXPECT_EQ (centre.pendingNotices().size(), 2u);

    Recorder r;
    centre.presenter = r.presenter();
    centre.deliver();
    EXPECT_EQ (r.keys, juce::StringArray ({ "urgent", "waits" })) << "most severe first";
}

TEST (MessageCenter, DeliveryIsSortedBySeverityKeepingReportOrder)
{
    MessageCenter centre ({});
    // Two of each of severities 1 and 2 plus one 0: the expected b, d, a, c, e is a stable sort by
    // falling severity, where equal severities keep the order they were reported in.
    for (auto [sev, key] : { std::pair { 1, "a" }, { 2, "b" }, { 1, "c" }, { 2, "d" }, { 0, "e" } })
        centre.report (notice (sev, key));
    Recorder r;
    centre.presenter = r.presenter();
    centre.deliver();
    EXPECT_EQ (r.keys, juce::StringArray ({ "b", "d", "a", "c", "e" }));
}

TEST (MessageCenter, PresenterThatRefusesLeavesTheNoticeWaiting)
{
    MessageCenter centre ({});
    centre.report (notice (1, "kept"));
    // Refusing by returning false counts as not shown, so the notice stays queued for a later
    // deliver.
    centre.presenter = [] (const Notice&) { return false; };
    centre.deliver();
    ASSERT_EQ (centre.pendingNotices().size(), 1u);
    EXPECT_EQ (centre.pendingNotices()[0].key, "kept");
}

TEST (MessageCenter, FullQueueEvictsOldestOrdinaryAndDropsNewTopNotices)
{
    {
        MessageCenter centre ({});
        // Thirty-three ordinary reports into a queue of thirty-two: the oldest, k0, is evicted to
        // make room, leaving k1 to k32.
        for (int i = 0; i < 33; ++i)
            centre.report (notice (1, "k" + juce::String (i)));
        const auto pending = centre.pendingNotices();
        ASSERT_EQ (pending.size(), 32u);
        EXPECT_EQ (pending.front().key, "k1");
        EXPECT_EQ (pending.back().key, "k32");
    }
    {
        MessageCenter centre ({});
        // With severity 3 the queue keeps what it has and the newest report, t32, is dropped
        // instead, leaving t0 to t31.
        for (int i = 0; i < 33; ++i)
            centre.report (notice (3, "t" + juce::String (i)));
        const auto pending = centre.pendingNotices();
        ASSERT_EQ (pending.size(), 32u);
        EXPECT_EQ (pending.front().key, "t0");
        EXPECT_EQ (pending.back().key, "t31");
    }
}

TEST (MessageCenter, ShownOnceMemoryByScope)
{
    TempDir temp;
    struct Case
    {
        int scope;
        bool sameCentreAgain; // shown again by the same centre?
        bool otherCentreAgain; // shown again by another centre in this process?
    };
    // everyTime shows again in both places; perInstance is shown once per centre, so the second
    // centre still shows it; perProcess and perMachine are shown once across both centres.
    for (const auto& c : { Case { Notice::everyTime, true, true }, Case { Notice::perInstance, false, true },
                           Case { Notice::perProcess, false, false }, Case { Notice::perMachine, false, false } })
    {
        // A fresh key per case, so process memory left by an earlier case or test cannot hide the
        // first showing.
        const auto key = freshKey ("scope");
        MessageCenter first (temp.marker()), second (temp.marker());
        Recorder r1, r2;
        // Each presenter records the notice with markShown before accepting it, and that mark is
        // what the scope memory consults at the next deliver.
        first.presenter = [&] (const Notice& n) { first.markShown (n); r1.keys.add (n.key); return true; };
        second.presenter = [&] (const Notice& n) { second.markShown (n); r2.keys.add (n.key); return true; };

        first.report (notice (1, key, c.scope));
        first.deliver();
        first.report (notice (1, key, c.scope));
        first.deliver();
        second.report (notice (1, key, c.scope));
        second.deliver();

        SCOPED_TRACE (c.scope);
        EXPECT_EQ (r1.keys.size(), c.sameCentreAgain ? 2 : 1);
        EXPECT_EQ (r2.keys.size(), c.otherCentreAgain ? 1 : 0);
    }
}

TEST (MessageCenter, MachineMemoryLivesInTheMarkerFile)
{
    TempDir temp;
    const auto key = freshKey ("machine");
    {
        MessageCenter centre (temp.marker());
        // The centre is destroyed at the end of this block, so the mark must already be in the
        // file when it is parsed below.
        centre.markMachineShown (key);
    }
    auto xml = juce::parseXML (temp.marker());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KELDANE_NOTICES");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "SHOWN");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("key"), key);

    MessageCenter later (temp.marker()); // "after a restart": only the file remembers
    EXPECT_TRUE (later.machineShown (key));
    // A key that was never marked stays unshown, so the lookup matches the whole key and not a
    // prefix.
    EXPECT_FALSE (later.machineShown (key + "x"));
}

TEST (MessageCenter, AnotherWritersMarkIsSeenAtTheNextCheck)
{
    TempDir temp;
    MessageCenter a (temp.marker()), b (temp.marker());
    EXPECT_FALSE (a.machineShown ("shared-key"));
    b.markMachineShown ("shared-key");
    // a made its first check before b wrote, yet sees b's mark now, so each check reads the file
    // again rather than relying on an earlier read.
    EXPECT_TRUE (a.machineShown ("shared-key"));
}

TEST (MessageCenter, MarkerFilesAreReadLenientlyAndSafely)
{
    TempDir temp;
    struct Case
    {
        const char* name;
        juce::String content;
        bool shown;
    };
    std::string deepText;
    // One hundred thousand unclosed "<a>" tags make a document nested far too deep; reading it
    // must count as no marks instead of failing.
    for (int i = 0; i < 100000; ++i)
        deepText += "<a>";
    const juce::String deep (deepText);
    // A foreign root still counts, because only a key attribute on a direct child of the root is
    // looked at; the key must match case exactly, a grandchild is ignored, and unreadable, deeply
    // nested or empty files hold no marks.
    const Case cases[] = {
        { "foreign root", "<OTHER><X key=\"k\"/></OTHER>", true },
        { "case differs", "<KELDANE_NOTICES><SHOWN key=\"K\"/></KELDANE_NOTICES>", false },
        { "grandchild only", "<R><A><SHOWN key=\"k\"/></A></R>", false },
        { "not xml", "}}}not xml", false },
        { "deep nesting", deep, false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (temp.marker().replaceWithText (c.content));
        MessageCenter centre (temp.marker());
        EXPECT_EQ (centre.machineShown ("k"), c.shown);
    }

    // An oversized file counts as empty and the next mark rewrites it with the keys in memory.
    {
        juce::FileOutputStream out (temp.marker());
        out.setPosition (0);
        out.truncate();
        // Ten bytes over maxMarkerFileBytes, so the file is just past the size limit.
        std::string filler ((size_t) MessageCenter::maxMarkerFileBytes + 10, ' ');
        out.write (filler.data(), filler.size());
    }
    MessageCenter centre (temp.marker());
    EXPECT_FALSE (centre.machineShown ("k"));
    centre.markMachineShown ("k");
    // The rewrite holds only the keys in memory, here just "k", so the file shrinks from the
    // oversized filler to under 1000 bytes.
    EXPECT_LT (temp.marker().getSize(), 1000);
    EXPECT_TRUE (MessageCenter (temp.marker()).machineShown ("k"));
}

TEST (MessageCenter, InvalidUtf8MarkerBytesAreRefused)
{
    // A lead byte whose continuation bytes would run past the end once made JUCE's
    // parser read beyond the buffer: such a file now counts as empty.
    const char valid[] = "<OTHER><X key=\"k\"/></OTHER>";
    // The same document as valid, plus lead bytes whose continuation bytes are missing, the last
    // one at the very end of the buffer.
    const char broken[] = "<OTHER><X key=\"k\xf0\"/></OTHER>\xe2";
    EXPECT_TRUE (MessageCenter::parseMarkerBytes (valid, sizeof (valid) - 1).isValid());
    EXPECT_FALSE (MessageCenter::parseMarkerBytes (broken, sizeof (broken) - 1).isValid());
    // A null pointer with a non-zero length also yields an invalid result.
    EXPECT_FALSE (MessageCenter::parseMarkerBytes (nullptr, 4).isValid());
}

TEST (MessageCenter, WithoutMarkerFileMachineScopeFallsBackToTheProcess)
{
    const auto key = freshKey ("nofile");
    // With no marker file, perMachine memory is held for the whole process, so b sees what a
    // marked.
    MessageCenter a ({}), b ({});
    const auto n = notice (1, key, Notice::perMachine);
    EXPECT_FALSE (a.alreadyShown (n));
    a.markShown (n);
    EXPECT_TRUE (b.alreadyShown (n));
}
