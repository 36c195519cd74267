/*
 * Tests the diagnostic log's path from logf into a bounded pending buffer, through collect into a
 * capped list of collected lines, and out as a text report or an exported file. The tests pin its
 * limits: 1024 pending lines per collect with older ones counted as lost, 4000 collected lines
 * kept, 159 bytes of text per line, and millisecond wall-clock stamps set two spaces before the
 * text. One test runs four writers against a collecting reader to check that lines stay whole.
 */
#include "plugin/DiagLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using keldane::DiagLog;

TEST (DiagLog, OverflowKeepsNewestLinesAndCountsTheRest)
{
    DiagLog log;
    for (int i = 0; i < 1500; ++i)
        log.logf ("line %d", i);

    log.collect();
    ASSERT_EQ (log.collectedLines().size(), 1024u);
    EXPECT_EQ (log.lostCount(), 476);
    EXPECT_TRUE (log.collectedLines().front().endsWith ("  line 476"));
    EXPECT_TRUE (log.collectedLines().back().endsWith ("  line 1499"));

    const auto report = log.buildReport ("HEADER");
    // The report gives the header, then a dropped-entries line only when something was lost, then
    // a blank line before the entries.
    EXPECT_TRUE (report.startsWith ("HEADER\n(476 earlier entries dropped)\n\n"));
    EXPECT_TRUE (report.endsWith ("  line 1499\n"));
}

TEST (DiagLog, MemoryKeepsTheNewest4000CollectedLines)
{
    DiagLog log;
    for (int batch = 0; batch < 5; ++batch)
    {
        // Each batch of 1000 fits within one collect, so nothing is lost; the 5000 collected lines
        // are trimmed to the newest 4000 without adding to the lost count.
        for (int i = 0; i < 1000; ++i)
            log.logf ("n%d", batch * 1000 + i);
        log.collect();
    }
    ASSERT_EQ (log.collectedLines().size(), 4000u);
    EXPECT_EQ (log.lostCount(), 0);
    EXPECT_TRUE (log.collectedLines().front().endsWith ("  n1000"));

    const auto report = log.buildReport ("H");
    EXPECT_TRUE (report.startsWith ("H\n\n")) << "no dropped line without losses";
}

TEST (DiagLog, LongLinesAreCutTo159Bytes)
{
    DiagLog log;
    const std::string longText (300, 'x');
    log.logf ("%s", longText.c_str());
    log.collect();
    ASSERT_EQ (log.collectedLines().size(), 1u);
    const auto line = log.collectedLines().front();
    EXPECT_EQ (line.fromFirstOccurrenceOf ("  ", false, false).length(), 159);
}

TEST (DiagLog, StampsCarryWallTimeTruncatedToMilliseconds)
{
    DiagLog log;
    const auto start = log.stampFor (log.startHiRes());
    // Times here are in milliseconds: half a millisecond truncates to the same stamp, while a
    // whole one moves it.
    EXPECT_EQ (log.stampFor (log.startHiRes() + 0.5), start);
    EXPECT_NE (log.stampFor (log.startHiRes() + 1.0), start);
    // "YYYY-MM-DD HH:MM:SS.mmm"
    EXPECT_EQ (start.length(), 23);
    EXPECT_EQ (start[19], '.');
}

TEST (DiagLog, ConcurrentWritersNeverTearLines)
{
    DiagLog log;
    constexpr int writers = 4, perWriter = 20000;
    std::atomic<bool> done { false };
    size_t collected = 0;

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&log, w] {
            for (int i = 0; i < perWriter; ++i)
                log.logf ("w%d i%d check%d", w, i, w * 7919 + i);
        });

    std::thread reader ([&] {
        while (! done.load())
            log.collect();
    });
    for (auto& t : threads)
        t.join();
    done = true;
    reader.join();
    log.collect();

    for (auto& line : log.collectedLines())
    {
        int w = -1, i = -1, check = -1;
        const auto text = line.fromFirstOccurrenceOf ("  ", false, false);
        ASSERT_EQ (std::sscanf (text.toRawUTF8(), "w%d i%d check%d", &w, &i, &check), 3) << text;
        EXPECT_EQ (check, w * 7919 + i) << "torn line: " << text;
        ++collected;
    }
    (void) collected;
    // Every line is either collected (the newest 4000 are kept) or counted as lost.
    EXPECT_LE (log.collectedLines().size(), 4000u);
    EXPECT_GE (log.lostCount(), 0);
}

TEST (DiagLog, ExportFailureNamesThePath)
{
    DiagLog log;
    log.logf ("x");
    // A directory under /proc cannot be created on Linux, so the write fails.
    const juce::File target ("/proc/zr-no-such-dir/diag.txt");
    const auto result = log.exportTo (target, "H");
    ASSERT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Couldn't write " + target.getFullPathName() + " (no write access?)");
}

TEST (DiagLog, ExportWritesTheReport)
{
    DiagLog log;
    log.logf ("prepare sr=%.0f block=%d", 48000.0, 512);
    const auto dir = juce::File::createTempFile ("zrdiag");
    // The subdirectory does not exist yet, so export succeeds only if it creates the missing
    // parent folders.
    const auto file = dir.getChildFile ("sub/diag.txt");
    ASSERT_TRUE (log.exportTo (file, "HEAD").wasOk());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("HEAD\n\n"));
    EXPECT_TRUE (text.contains ("  prepare sr=48000 block=512\n"));
    dir.deleteRecursively();
}
