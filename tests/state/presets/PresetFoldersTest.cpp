/*
 * Checks where the product's data folder lives, how files from older folders under other maker
 * spellings are merged into it, and how the "User Presets" folder is kept in order. Each test
 * builds a layout under a temporary folder with temp.write. It then calls appDataDir or a
 * PresetStore made from productSpec and compares the resulting tree with namesIn. Clashing files
 * are kept, not overwritten: timestamps set by setModified decide which copy gets the plain name.
 * ".DS_Store" alone does not keep a folder alive.
 */
#include "AppDataDir.h"
#include "PresetStore.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <utime.h>

using keldane::PresetStore;
namespace appDataDir = keldane::appDataDir;

namespace
{

void setModified (const juce::File& f, std::int64_t secondsSinceEpoch)
{
    // Access and modification times are both set to the same second count; the result of utime is
    // not checked.
    struct utimbuf times { secondsSinceEpoch, secondsSinceEpoch };
    ::utime (f.getFullPathName().toRawUTF8(), &times);
}

// Every entry below a folder, relative and sorted, joined with "|".
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;
    // Walks recursively and includes folders as well as files, so an emptied folder that was not
    // removed still shows up.
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (e.getFile().getRelativePathFrom (folder));
    // sort(false) is case-sensitive, so the joined result has one fixed order.
    names.sort (false);
    return names.joinIntoString ("|");
}

} // namespace

//==============================================================================
// Product folder and older folders

TEST (ProductFolder, NamesAndCandidates)
{
    TempFolder temp;
    EXPECT_EQ (appDataDir::productDir (temp.dir, "Zorelle Ririv"), temp.file ("Keldane/Zorelle Ririv"));
    // The product name goes through createLegalFileName, so "A:B?" never reaches the path as it
    // is.
    EXPECT_EQ (appDataDir::productDir (temp.dir, "A:B?"), temp.file ("Keldane/" + juce::File::createLegalFileName ("A:B?")));
    EXPECT_EQ (appDataDir::legacyVendors(), juce::StringArray ({ "Keldane", "Keldane Digital", "keldane", "keldane digital" }));

    // Under any other base only the base itself is searched; letter case folds the duplicates.
    const auto dirs = appDataDir::legacyDirs (temp.dir, "A:B?");
    ASSERT_EQ (dirs.size(), 1);
    EXPECT_EQ (dirs[0], temp.file ("Keldane Digital/" + juce::File::createLegalFileName ("A:B?")));

    // Under the user's folder its parent is searched too.
    const auto base = appDataDir::userBaseDir();
    // The candidates come in order: the second spelling under base, then both spellings under
    // base's parent.
    const auto userDirs = appDataDir::legacyDirs (base, "Zorelle Ririv");
    ASSERT_EQ (userDirs.size(), 3);
    EXPECT_EQ (userDirs[0], base.getChildFile ("Keldane Digital/Zorelle Ririv"));
    EXPECT_EQ (userDirs[1], base.getParentDirectory().getChildFile ("Keldane/Zorelle Ririv"));
    EXPECT_EQ (userDirs[2], base.getParentDirectory().getChildFile ("Keldane Digital/Zorelle Ririv"));

    // A product name that would step out of the maker folder never yields a candidate.
    EXPECT_TRUE (appDataDir::legacyDirs (base, "..").isEmpty());
}

TEST (ProductFolder, TheHomeFolderIsNeverAnOlderFolder)
{
    TempFolder temp;
    const juce::String savedHome (std::getenv ("HOME"));
    const auto fakeHome = temp.file ("Keldane Digital/Zorelle Ririv");
    ::setenv ("HOME", fakeHome.getFullPathName().toRawUTF8(), 1);
    const auto dirs = appDataDir::legacyDirs (temp.dir, "Zorelle Ririv");
    ::setenv ("HOME", savedHome.toRawUTF8(), 1);

    for (const auto& dir : dirs)
        EXPECT_FALSE (dir == fakeHome || fakeHome.isAChildOf (dir)) << dir.getFullPathName();
    EXPECT_FALSE (dirs.contains (fakeHome));
    EXPECT_EQ (dirs.size(), 1); // only the lower-case spelling, a different folder on this system
}

TEST (ProductFolder, MergeMovesWhatIsMissingAndKeepsClashes)
{
    TempFolder temp;
    const auto older = temp.file ("Keldane Digital/Zorelle Ririv");
    temp.write ("Keldane Digital/Zorelle Ririv/User Presets/Old.zorpreset", presetDocument());
    temp.write ("Keldane Digital/Zorelle Ririv/config.xml", "<old/>");
    temp.write ("Keldane/Zorelle Ririv/config.xml", "<new/>");

    // adopt returns the current product folder after moving into it what the older folder has and
    // it lacks.
    const auto target = appDataDir::adopt (temp.dir, "Zorelle Ririv");
    EXPECT_EQ (target, temp.file ("Keldane/Zorelle Ririv"));
    EXPECT_TRUE (target.getChildFile ("User Presets/Old.zorpreset").existsAsFile());
    EXPECT_EQ (target.getChildFile ("config.xml").loadFileAsString(), "<new/>");
    // The clashing config.xml stays in the older folder, and the emptied "User Presets" there is
    // gone.
    EXPECT_EQ (namesIn (older), "config.xml");

    // Once per process: older folders appearing later are left alone.
    temp.write ("Keldane Digital/Zorelle Ririv/Late.txt", "x");
    // A second adopt in the same process does nothing, so the late file stays where it was.
    appDataDir::adopt (temp.dir, "Zorelle Ririv");
    EXPECT_FALSE (target.getChildFile ("Late.txt").exists());
}

TEST (ProductFolder, MergeMoveRemovesFoldersLeftWithOnlyDsStore)
{
    TempFolder temp;
    temp.write ("old/.DS_Store", "x");
    temp.write ("old/sub/a.txt", "a");
    temp.write ("new/sub/b.txt", "b");
    temp.write ("new/.DS_Store", "y");

    // Only sub/a.txt is moved, giving a count of 1. The old ".DS_Store" is not moved over the new
    // one, and "old", left holding only that, is removed.
    EXPECT_EQ (appDataDir::mergeMove (temp.file ("old"), temp.file ("new")), 1);
    EXPECT_FALSE (temp.file ("old").exists());
    EXPECT_EQ (namesIn (temp.file ("new")), ".DS_Store|sub|sub/a.txt|sub/b.txt");

    // Into itself or into one of its own folders: nothing moves.
    temp.write ("x/y/z.txt", "z");
    // A target inside the source, or the source itself, moves nothing and leaves the files in
    // place.
    EXPECT_EQ (appDataDir::mergeMove (temp.file ("x"), temp.file ("x/y")), 0);
    EXPECT_EQ (appDataDir::mergeMove (temp.file ("x"), temp.file ("x")), 0);
    EXPECT_TRUE (temp.file ("x/y/z.txt").existsAsFile());
}

//==============================================================================
// "User Presets" upkeep

TEST (PresetFolders, OlderPresetsFolderIsAdoptedWhole)
{
    TempFolder temp;
    PresetStore store (productSpec (temp.dir));
    // An older "Presets" folder with no current "User Presets" becomes it whole.
    temp.write ("Keldane/Zorelle Ririv/Presets/A.zorpreset", "a");

    store.adoptLegacyUserDir();
    EXPECT_TRUE (store.userPresetsDir().getChildFile ("A.zorpreset").existsAsFile());
    EXPECT_FALSE (store.productDir().getChildFile ("Presets").exists());
}

TEST (PresetFolders, MergeKeepsBothVersionsOfAClash)
{
    TempFolder temp;
    PresetStore store (productSpec (temp.dir));
    const auto user = store.userPresetsDir();
    const auto older = store.productDir().getChildFile ("Presets");

    // For A the older folder's copy is newer (2000000 against 1000000), so it takes the plain name
    // and the current file becomes "A (older)". For B the current copy is newer and stays. The
    // older B would be "B (older)", but that name is taken, so it gets " 2".
    setModified (temp.write ("Keldane/Zorelle Ririv/User Presets/A.zorpreset", "current"), 1000000);
    setModified (temp.write ("Keldane/Zorelle Ririv/Presets/A.zorpreset", "newer"), 2000000);
    setModified (temp.write ("Keldane/Zorelle Ririv/User Presets/B.zorpreset", "current b"), 2000000);
    setModified (temp.write ("Keldane/Zorelle Ririv/Presets/B.zorpreset", "older b"), 1000000);
    temp.write ("Keldane/Zorelle Ririv/User Presets/B (older).zorpreset", "taken");
    temp.write ("Keldane/Zorelle Ririv/User Presets/Same.zorpreset", "same");
    // Identical contents merge into one file without a copy.
    temp.write ("Keldane/Zorelle Ririv/Presets/Same.zorpreset", "same");
    temp.write ("Keldane/Zorelle Ririv/Presets/Sub/C.zorpreset", "c");
    temp.write ("Keldane/Zorelle Ririv/Presets/.DS_Store", "x");

    store.adoptLegacyUserDir();

    EXPECT_EQ (user.getChildFile ("A.zorpreset").loadFileAsString(), "newer");
    EXPECT_EQ (user.getChildFile ("A (older).zorpreset").loadFileAsString(), "current");
    EXPECT_EQ (user.getChildFile ("B.zorpreset").loadFileAsString(), "current b");
    EXPECT_EQ (user.getChildFile ("B (older) 2.zorpreset").loadFileAsString(), "older b");
    EXPECT_EQ (user.getChildFile ("Same.zorpreset").loadFileAsString(), "same");
    // Subfolders of the older folder are moved with their contents.
    EXPECT_TRUE (user.getChildFile ("Sub/C.zorpreset").existsAsFile());
    EXPECT_FALSE (older.exists()); // emptied but for ".DS_Store": removed
}

TEST (PresetFolders, RepairGivesPortableNamesUnlessTaken)
{
    TempFolder temp;
    PresetStore store (productSpec (temp.dir));
    // slash is the character the repair puts in place of ':', as the expected names show.
    const auto slash = juce::String::fromUTF8 ("\xe2\x88\x95");

    temp.write ("Keldane/Zorelle Ririv/User Presets/A:B.zorpreset", "1");
    temp.write ("Keldane/Zorelle Ririv/User Presets/C:D.ZORPRESET", "2");
    temp.write ("Keldane/Zorelle Ririv/User Presets/E:F.zorpreset", "3");
    temp.write ("Keldane/Zorelle Ririv/User Presets/E" + slash + "F.zorpreset", "taken");
    temp.write ("Keldane/Zorelle Ririv/User Presets/G:H/I:J.zorpreset", "4");
    temp.write ("Keldane/Zorelle Ririv/User Presets/K:L.txt", "5");
    temp.write ("Keldane/Zorelle Ririv/User Presets/.M:N.zorpreset", "6");

    store.repairFileNames();

    // The rename covers the extension in any letter case and covers folders and their contents. It
    // skips E:F because the repaired name already exists, and it leaves names starting with a dot
    // and non-preset files such as K:L.txt alone.
    juce::StringArray expected { ".M:N.zorpreset", "A" + slash + "B.zorpreset", "C" + slash + "D.ZORPRESET",
                                 "E" + slash + "F.zorpreset", "E:F.zorpreset", "G" + slash + "H",
                                 "G" + slash + "H/I" + slash + "J.zorpreset", "K:L.txt" };
    // Sorted case-sensitively, the same way namesIn sorts, so the two joined strings can be
    // compared directly.
    expected.sort (false);
    EXPECT_EQ (namesIn (store.userPresetsDir()), expected.joinIntoString ("|"));
}
