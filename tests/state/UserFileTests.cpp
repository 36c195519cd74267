// Saving and reading a user's file: the atomic-save helper, the bounded reader and keeping an
// unreadable file aside.

#include "AtomicFileWrite.h"
#include "BoundedFileRead.h"
#include "KeepUnreadableFile.h"
#include "TestSupport.h"

#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <unistd.h>

using keldane::AtomicFileWrite;
using zr_test_support::FullDisk;

namespace
{
const juce::String oldText = "<?xml version=\"1.0\"?>\n<OLD keep=\"every byte of this\"/>\n";

// Every target starts with this text, so a later comparison with it shows that a failed save left
// the target's bytes untouched.
juce::MemoryBlock newBytes()
{
    juce::MemoryBlock block;
    // 5000 appends of 10 bytes give 50000 bytes. That is the total in the "holds 25000 of 50000
    // bytes" reason, and it is far more than the 200-byte full-disk budget.
    for (int i = 0; i < 5000; ++i)
        block.append ("0123456789", 10);
    return block;
}

// Writes oldText into "saved.xml", so that name is the only file the folder listings expect both
// before and after a save.
juce::File fileWithOldText (const statetest::TempFolder& temp)
{
    const auto file = temp.folder.getChildFile ("saved.xml");
    file.replaceWithText (oldText, false, false, "\n");
    return file;
}

// Write functions standing in for a device that misbehaves.
ssize_t takesNothing (int, const void*, std::size_t) { return 0; }

// Stores only half of each request (25000 of a 50000-byte save) but reports the whole size. The
// expected failure reason shows that replace still notices the shortfall from what the file holds.
ssize_t claimsMoreThanItStores (int fd, const void* data, std::size_t size)
{
    ::write (fd, data, size / 2);
    return static_cast<ssize_t> (size);
}

// The flag is static and never reset, so only the first call in the process fails with EINTR.
// Later calls write at most 999 bytes, which forces replace to retry and loop: 50000 bytes take 50
// writes of 999 (49950) and one of 50.
ssize_t interruptedOnce (int fd, const void* data, std::size_t size)
{
    static bool interrupted = false;
    if (! std::exchange (interrupted, true))
    {
        errno = EINTR;
        return -1;
    }
    return ::write (fd, data, std::min<std::size_t> (size, 999)); // short writes, then the rest
}

// Set by recordsItsFileName on each write, so after a save it holds the name of the file actually
// written to, which is the temporary and not the target.
juce::String temporaryNameSeen;
ssize_t recordsItsFileName (int fd, const void* data, std::size_t size)
{
    // Resolves the descriptor's /proc/self/fd link to the open file's path, then keeps only its
    // last component.
    temporaryNameSeen = juce::File ("/proc/self/fd/" + juce::String (fd)).getLinkedTarget().getFileName();
    return ::write (fd, data, size);
}
} // namespace

TEST (AtomicFileWrite, ReplacesTheFileWithExactlyTheBytesThroughAShortHiddenName)
{
    statetest::TempFolder temp;
    const auto file = fileWithOldText (temp);
    const auto bytes = newBytes();

    AtomicFileWrite::Outcome saved;
    {
        // The hook lasts only for this block, so later replace calls use the ordinary write again.
        AtomicFileWrite::ScopedWriteHook hook (&recordsItsFileName);
        saved = AtomicFileWrite::replace (file, bytes);
    }
    ASSERT_FALSE (saved.failed()) << saved.reason;

    juce::MemoryBlock back;
    ASSERT_TRUE (file.loadFileAsData (back));
    EXPECT_EQ (back, bytes);
    // Only the target is left, so the temporary that was written has not stayed beside it.
    EXPECT_EQ (FullDisk::filesIn (temp.folder), juce::StringArray ("saved.xml"));

    // Short enough beside any name the file system takes, hidden, and without an extension.
    EXPECT_TRUE (temporaryNameSeen.startsWith (".zrsave-")) << temporaryNameSeen;
    // 16 characters are the 8 of ".zrsave-" plus 8 more.
    EXPECT_EQ (temporaryNameSeen.length(), 16);
    // The part after the prefix has no dot, so the temporary name carries no extension.
    EXPECT_FALSE (temporaryNameSeen.fromFirstOccurrenceOf (".zrsave-", false, false).containsChar ('.'));

    // A save into a folder without the file creates it; an interrupted, short-writing device still saves.
    const auto fresh = temp.folder.getChildFile ("fresh.xml");
    {
        AtomicFileWrite::ScopedWriteHook hook (&interruptedOnce);
        ASSERT_FALSE (AtomicFileWrite::replace (fresh, bytes).failed());
    }
    juce::MemoryBlock freshBack;
    ASSERT_TRUE (fresh.loadFileAsData (freshBack));
    EXPECT_EQ (freshBack, bytes);
}

TEST (AtomicFileWrite, AWriteThatFallsShortFailsAndLeavesTheTargetAndTheFolderAsTheyWere)
{
    struct Case
    {
        const char* what;
        AtomicFileWrite::WriteFunction write;
        std::size_t fullDiskBudget;
        const char* reasonContains;
    };
    // A null write function means the case runs under FullDisk with the given byte budget instead
    // of a hook: 200 lets the save start and then fail, 0 fails the first write.
    const Case cases[] = {
        { "disk full part-way", nullptr, 200, "No space left on device" },
        { "disk full at once", nullptr, 0, "No space left on device" },
        { "device takes nothing", &takesNothing, 0, "took no more data after 0 bytes" },
        { "write claims more than it stored", &claimsMoreThanItStores, 0, "holds 25000 of 50000 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        statetest::TempFolder temp;
        const auto file = fileWithOldText (temp);

        AtomicFileWrite::Outcome saved;
        if (c.write != nullptr)
        {
            AtomicFileWrite::ScopedWriteHook hook (c.write);
            saved = AtomicFileWrite::replace (file, newBytes());
        }
        else
        {
            FullDisk disk (c.fullDiskBudget);
            saved = AtomicFileWrite::replace (file, newBytes());
        }

        // Every case, whether it is a real out-of-space error or a lying device, must be reported
        // at the write step and not later.
        EXPECT_EQ (saved.failedStep, AtomicFileWrite::Step::write);
        EXPECT_TRUE (saved.reason.contains (c.reasonContains)) << saved.reason;
        EXPECT_EQ (file.loadFileAsString(), oldText);
        // The streamed message explains a failed comparison: a leftover temporary would show up as
        // a second name here.
        EXPECT_EQ (FullDisk::filesIn (temp.folder), juce::StringArray ("saved.xml")) << "no temporary file is left";
    }
}

TEST (AtomicFileWrite, CreateAndReplaceFailuresGiveTheSystemsReason)
{
    statetest::TempFolder temp;
    const auto blocker = temp.folder.getChildFile ("blocker");
    blocker.replaceWithText ("x");

    // The parent path is a regular file, so the temporary cannot be created; the reason is the
    // system's error text as it stands.
    const auto underAFile = AtomicFileWrite::replace (blocker.getChildFile ("x.xml"), newBytes());
    EXPECT_EQ (underAFile.failedStep, AtomicFileWrite::Step::create);
    EXPECT_EQ (underAFile.reason, "Not a directory");

    const auto noFolder = AtomicFileWrite::replace (temp.folder.getChildFile ("gone/x.xml"), newBytes());
    EXPECT_EQ (noFolder.failedStep, AtomicFileWrite::Step::create);
    EXPECT_EQ (noFolder.reason, "No such file or directory");

    // A folder in the target's place cannot be replaced by a file.
    const auto folder = temp.folder.getChildFile ("target.xml");
    // The file written inside makes the folder non-empty, so the final step of putting the new
    // file in its place is what fails.
    folder.createDirectory();
    folder.getChildFile ("inside").replaceWithText ("x");
    const auto overAFolder = AtomicFileWrite::replace (folder, newBytes());
    EXPECT_EQ (overAFolder.failedStep, AtomicFileWrite::Step::replace);
    EXPECT_EQ (overAFolder.reason, "Is a directory");
    // None of the three failed saves leaves a temporary file behind.
    EXPECT_EQ (FullDisk::filesIn (temp.folder), juce::StringArray ("blocker"));
}

//==============================================================================
TEST (BoundedFileRead, StatusesAtTheLimitAndOnAReadError)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("f.xml");
    file.replaceWithText ("12345678");

    // The limit is inclusive: an 8-byte file with limit 8 is ok, and the same file with limit 7 is
    // tooLarge.
    EXPECT_EQ (keldane::BoundedFileRead::of (file, 8).status, keldane::BoundedFileRead::ok);
    EXPECT_EQ (keldane::BoundedFileRead::of (file, 8).bytes.toString(), "12345678");
    EXPECT_EQ (keldane::BoundedFileRead::of (file, 7).status, keldane::BoundedFileRead::tooLarge);
    // A path that does not exist gives missing, not unreadable.
    EXPECT_EQ (keldane::BoundedFileRead::of (temp.folder.getChildFile ("none"), 8).status, keldane::BoundedFileRead::missing);

    // The process's own memory as a file: it opens, and reading at offset 0 fails (nothing is mapped there).
    const juce::File memory ("/proc/self/mem");
    if (! memory.existsAsFile())
        GTEST_SKIP() << "no /proc/self/mem to read an I/O error from";
    // 1 << 20 is 1048576 bytes, a limit that is never reached, so any failure here comes from the
    // read itself.
    const auto read = keldane::BoundedFileRead::of (memory, 1 << 20);
    EXPECT_EQ (read.status, keldane::BoundedFileRead::unreadable) << "a read error is not an empty file";
    // No partial bytes are handed back on a read error.
    EXPECT_EQ (read.bytes.getSize(), 0u);
}

//==============================================================================
TEST (KeepUnreadableFile, KeepsTheBytesUnderAFreeNameAndNeverReplacesAnEarlierCopy)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("library.xml");

    file.replaceWithText ("first & broken");
    // The kept copy takes the original name plus ".unreadable" and holds the same bytes.
    const auto first = keldane::keepUnreadableFile (file);
    ASSERT_FALSE (first.failed()) << first.reason;
    EXPECT_EQ (first.file.getFileName(), "library.xml.unreadable");
    EXPECT_EQ (first.file.loadFileAsString(), "first & broken");
    EXPECT_EQ (file.loadFileAsString(), "first & broken") << "the original stays until a save replaces it";

    file.replaceWithText ("second & broken");
    const auto second = keldane::keepUnreadableFile (file);
    // The first copy's name is taken, so the next one gets the "-2" suffix and the first copy is
    // left as it was.
    EXPECT_EQ (second.file.getFileName(), "library.xml.unreadable-2");
    EXPECT_EQ (second.file.loadFileAsString(), "second & broken");
    EXPECT_EQ (first.file.loadFileAsString(), "first & broken");

    file.deleteFile();
    // With nothing to keep, the result is not a failure and its file is the default File.
    const auto gone = keldane::keepUnreadableFile (file);
    EXPECT_FALSE (gone.failed());
    // The empty File is how a caller can tell that nothing was kept.
    EXPECT_EQ (gone.file, juce::File());
}
