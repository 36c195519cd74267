/*
 * Exercises PresetManager through an Instance that bundles a processor, session state and the
 * manager over a temporary folder. Covered: the built-in default, loading built-in and user
 * presets, the dirty mark, stepping through the list with failed ids remembered, and save, saveAs,
 * rename, delete and import. Also covered are library.xml for favourites and the user default, and
 * the "PRESETS" session section. Many tests use two slots: state.setActiveSlot switches which
 * slot's record current() reports, and a first visit copies the other slot. FullDisk simulates a
 * full disk and lists the files left in a folder.
 */
#include "ManagerFixture.h"

#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

using keldane::PresetId;
using keldane::PresetManager;

namespace
{

// Two factory ids used throughout: one inside the "Instrument" folder and one at the bank's root.
const PresetId excitingStuff { PresetId::factory, "Factory Presets/Instrument/Exciting Stuff" };
const PresetId choirs { PresetId::factory, "Factory Presets/Choirs" };

// The temporary folder is declared first so it exists before the instance is built in it.
struct ManagerFixture : ::testing::Test
{
    TempFolder temp;
    Instance a { temp.dir };

    // Both paths are taken from the manager and its store, so tests follow wherever they place the
    // files.
    juce::File userDir() const { return a.presets->getStore().userPresetsDir(); }
    juce::File library() const { return a.presets->libraryFile(); }
};

// Builds a string from raw UTF-8 bytes, for names containing the characters that replace ones a
// file name cannot hold.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

} // namespace

//==============================================================================
TEST_F (ManagerFixture, FreshInstanceIsTheCleanDefault)
{
    // Drive is moved first so the reset to 0.5 is visible. applyDefault returns false when no user
    // default exists; it returns true once one loads.
    a.processor.setPlain ("drive", 0.9f);
    EXPECT_FALSE (a.presets->applyDefault());

    const auto record = a.current();
    EXPECT_EQ (record.origin, PresetManager::builtInDefault);
    EXPECT_EQ (record.name, "Default");
    EXPECT_EQ (record.id.kind, PresetId::user);
    EXPECT_TRUE (record.id.isEmpty());
    EXPECT_FLOAT_EQ (a.processor.plain ("drive"), 0.5f);
    EXPECT_FALSE (a.presets->isDirty());
    EXPECT_FALSE (a.presets->canSave());
    // Applying the built-in default does not create the library file.
    EXPECT_FALSE (library().exists());
}

TEST_F (ManagerFixture, LoadingABuiltInPresetAndTheDirtyMark)
{
    // loadInternal returns 0 on success and 1 on failure.
    ASSERT_EQ (a.presets->loadInternal (excitingStuff), 0);
    EXPECT_FLOAT_EQ (a.processor.plain ("drive"), 1.0f);
    EXPECT_FLOAT_EQ (a.processor.plain ("mix"), 1.0f);
    EXPECT_FLOAT_EQ (a.processor.plain ("mode"), 1.0f);
    EXPECT_FLOAT_EQ (a.processor.plain ("output"), 0.0f);
    EXPECT_FLOAT_EQ (a.processor.plain ("inOut"), 1.0f);

    const auto record = a.current();
    EXPECT_EQ (record.name, "Exciting Stuff");
    EXPECT_EQ (record.origin, PresetManager::factoryPreset);
    EXPECT_FALSE (a.presets->isDirty());

    // The dirty mark compares current values with the saved ones: moving drive back to 1.0 clears
    // it again.
    a.processor.setPlain ("drive", 0.25f);
    EXPECT_TRUE (a.presets->isDirty());
    EXPECT_FALSE (a.presets->canSave()); // built-in presets are never saved over
    a.processor.setPlain ("drive", 1.0f);
    EXPECT_FALSE (a.presets->isDirty());

    // Names with "$$" and the look-alike slash load under their display names.
    ASSERT_EQ (a.presets->loadInternal ({ PresetId::factory, "Factory Presets/Rap Ririv$$" }), 0);
    EXPECT_EQ (a.current().name, "Rap Ririv$$");
    ASSERT_EQ (a.presets->loadInternal ({ PresetId::factory, "Artist Presets/Artist 9/He/him Ririv" }), 0);
    EXPECT_EQ (a.current().name, "He/him Ririv");

    // A failed load changes nothing and is remembered.
    EXPECT_EQ (a.presets->loadInternal ({ PresetId::factory, "Factory Presets/Nope" }), 1);
    EXPECT_EQ (a.presets->loadInternal ({ 7, "x" }), 1);
    EXPECT_EQ (a.current().name, "He/him Ririv");
    // Failed ids are kept as "kind:path" strings.
    EXPECT_TRUE (a.presets->getFailedIds().contains ("factory:Factory Presets/Nope"));
}

TEST_F (ManagerFixture, FileValuesAreCheckedBeforeTheyReachTheParameters)
{
    // The document holds a NaN drive, an out-of-range mix, an output that overflows to negative
    // infinity, and a bypass value.
    temp.write ("Keldane/Zorelle Ririv/User Presets/Odd.zorpreset",
                "<KELDANE_PRESET><ZOR_PRESET><PARAMS><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\" value=\"5\"/>"
                "<PARAM id=\"output\" value=\"-1e999\"/><PARAM id=\"bypass\" value=\"1\"/></PARAMS></ZOR_PRESET></KELDANE_PRESET>");
    // Drive is set first so a skipped value is seen to leave the parameter untouched.
    a.processor.setPlain ("drive", 0.3f);
    ASSERT_EQ (a.presets->loadInternal ({ PresetId::user, "Odd" }), 0);
    EXPECT_FLOAT_EQ (a.processor.plain ("drive"), 0.3f);  // not a number: skipped
    EXPECT_FLOAT_EQ (a.processor.plain ("mix"), 1.0f);    // clamped
    EXPECT_FLOAT_EQ (a.processor.plain ("output"), 0.0f); // infinite: skipped
    EXPECT_FLOAT_EQ (a.processor.plain ("bypass"), 0.0f); // never part of a preset
}

TEST_F (ManagerFixture, SteppingWalksTheListAndTheDefaultPosition)
{
    // The default sits between the end and the start of the list. Stepping +1 from it goes to the
    // first preset, -1 from the first returns to it, and -1 from it wraps to the last preset,
    // index 96.
    a.presets->applyDefault();
    EXPECT_EQ (a.presets->step (+1), 0);
    EXPECT_EQ (a.current().id, (PresetId { PresetId::factory, "Factory Presets/Perfect Ririv" }));
    EXPECT_EQ (a.presets->step (-1), 0);
    EXPECT_EQ (a.current().origin, PresetManager::builtInDefault);
    EXPECT_EQ (a.presets->step (-1), 0);
    EXPECT_EQ (a.current().id, (PresetId { PresetId::factory, "Artist Presets/Artist 9/They/them Scream" }));
    EXPECT_EQ (a.presets->step (+1), 0);
    EXPECT_EQ (a.current().origin, PresetManager::builtInDefault);
}

TEST (PresetManagerStep, BrokenFilesArePassedOverAndRemembered)
{
    TempFolder temp;
    // Stepping from the default here stays on the default (see the next test), so this instance
    // lists no built-in presets and the user files form the whole list.
    Instance a (temp.dir, false);
    const auto dir = a.presets->getStore().userPresetsDir();
    dir.getChildFile ("a.zorpreset").replaceWithText (presetDocument ("ZOR", "0.1"));
    dir.getChildFile ("b.zorpreset").replaceWithText ("not a preset");
    dir.getChildFile ("c.zorpreset").replaceWithText (presetDocument ("ZOR", "0.3"));

    ASSERT_EQ (a.presets->loadInternal ({ PresetId::user, "a" }), 0);
    // Stepping forward from "a" tries "b", fails, records it and moves on to "c", still returning
    // 0.
    EXPECT_EQ (a.presets->step (+1), 0);
    EXPECT_EQ (a.current().id.path, "c");
    EXPECT_TRUE (a.presets->getFailedIds().contains ("user:b"));

    // Once failed, "b" is not tried again, even after it was repaired.
    dir.getChildFile ("b.zorpreset").replaceWithText (presetDocument ("ZOR", "0.2"));
    // Stepping back from "c" skips "b" because it is in the failed set, even though it now parses.
    EXPECT_EQ (a.presets->step (-1), 0);
    EXPECT_EQ (a.current().id.path, "a");

    // A menu pick loads it and clears the mark.
    EXPECT_EQ (a.presets->loadInternal ({ PresetId::user, "b" }), 0);
    // A direct load succeeds and removes the id from the failed set.
    EXPECT_FALSE (a.presets->getFailedIds().contains ("user:b"));
}

TEST (PresetManagerStep, EmptyLibraryAppliesTheDefault)
{
    TempFolder temp;
    Instance a (temp.dir, false);
    a.processor.setPlain ("drive", 0.9f);
    // With nothing to step to, the default is applied and drive returns to 0.5.
    EXPECT_EQ (a.presets->step (+1), 0);
    EXPECT_EQ (a.current().origin, PresetManager::builtInDefault);
    EXPECT_FLOAT_EQ (a.processor.plain ("drive"), 0.5f);
}

//==============================================================================
TEST_F (ManagerFixture, SaveAsWritesTheDocumentAndTracksTheFile)
{
    // Starts from a factory preset with drive changed, so the saved file holds 0.25 and the
    // preset's other values.
    a.presets->loadInternal (excitingStuff);
    a.processor.setPlain ("drive", 0.25f);

    // A name of only spaces is refused.
    EXPECT_EQ (a.presets->saveAs ("  ", "").getErrorMessage(), "Type a name with at least one letter or number.");

    // The colon in "Lead: Shine" is replaced in the file name by the character built below, while
    // the record keeps the name as typed.
    ASSERT_TRUE (a.presets->saveAs ("Lead: Shine", "Vocals").wasOk());
    const auto fileName = "Lead" + utf8 ("\xea\x9e\x89") + " Shine";
    const auto file = userDir().getChildFile ("Vocals/" + fileName + ".zorpreset");
    ASSERT_TRUE (file.existsAsFile());

    // Parameters in the order of the framework's parameter state tree.
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "\n"
                                  "<KELDANE_PRESET formatVersion=\"1\" product=\"ZOR\" pluginVersion=\"1.0.0\">\n"
                                  "  <ZOR_PRESET schemaVersion=\"1\">\n"
                                  "    <FIELDS/>\n"
                                  "    <PARAMS>\n"
                                  "      <PARAM id=\"drive\" value=\"0.25\"/>\n"
                                  "      <PARAM id=\"inOut\" value=\"1.0\"/>\n"
                                  "      <PARAM id=\"mix\" value=\"1.0\"/>\n"
                                  "      <PARAM id=\"mode\" value=\"1.0\"/>\n"
                                  "      <PARAM id=\"output\" value=\"0.0\"/>\n"
                                  "    </PARAMS>\n"
                                  "  </ZOR_PRESET>\n"
                                  "</KELDANE_PRESET>\n";
    // The whole file is compared: declaration, blank line, root attributes, empty FIELDS, then the
    // PARAMS with values as text.
    EXPECT_EQ (file.loadFileAsString(), expected);

    const auto record = a.current();
    EXPECT_EQ (record.id, (PresetId { PresetId::user, "Vocals/" + fileName }));
    EXPECT_EQ (record.name, "Lead: Shine");
    EXPECT_EQ (record.origin, PresetManager::userPreset);
    // Right after saveAs the saved state equals the current one, so nothing is dirty.
    EXPECT_FALSE (a.presets->isDirty());

    // Reading it back into another instance gives the same payload.
    TempFolder other;
    // A second instance in its own folder reads the file through its store and loads the payload;
    // equal preset trees show the file holds the whole state.
    Instance b (other.dir);
    const auto read = b.presets->getStore().read (file);
    ASSERT_EQ (read.code, 0);
    ASSERT_TRUE (b.state.loadPresetTree (read.payload));
    EXPECT_TRUE (b.state.savePresetTree().isEquivalentTo (a.state.savePresetTree()));
}

TEST_F (ManagerFixture, SaveOnlyWhatChangedAndBringOrphansBack)
{
    // Saving again at once is refused because nothing differs from the file.
    ASSERT_TRUE (a.presets->saveAs ("Mine", "").wasOk());
    EXPECT_EQ (a.presets->save().getErrorMessage(), "Nothing to save");

    // Changing mix makes the preset dirty and saveable; save then writes the new value into the
    // same file.
    a.processor.setPlain ("mix", 0.125f);
    EXPECT_TRUE (a.presets->canSave());
    ASSERT_TRUE (a.presets->save().wasOk());
    EXPECT_FALSE (a.presets->isDirty());
    EXPECT_TRUE (userDir().getChildFile ("Mine.zorpreset").loadFileAsString().contains ("value=\"0.125\""));

    // The file disappears: the slot becomes an orphan, and saving writes it again.
    userDir().getChildFile ("Mine.zorpreset").deleteFile();
    // The counter is reset so only changes made by the refresh are counted.
    a.changes = 0;
    // The first refresh sees the file gone, marks the slot an orphan and reports a change. The
    // second finds nothing new, so the counter rises by exactly one.
    EXPECT_TRUE (a.presets->refreshCurrentExists());
    EXPECT_FALSE (a.presets->refreshCurrentExists());
    EXPECT_EQ (a.changes, 1);
    EXPECT_EQ (a.current().origin, PresetManager::orphan);
    // An orphan may be saved; save recreates the file and the origin returns to userPreset.
    EXPECT_TRUE (a.presets->canSave());
    ASSERT_TRUE (a.presets->save().wasOk());
    EXPECT_EQ (a.current().origin, PresetManager::userPreset);
    EXPECT_TRUE (userDir().getChildFile ("Mine.zorpreset").existsAsFile());
}

TEST_F (ManagerFixture, TwoSlotsHoldingOnePresetShareItsSavedState)
{
    ASSERT_TRUE (a.presets->saveAs ("Shared", "").wasOk());
    a.state.setActiveSlot (1); // first visit: B becomes a copy of A, preset record included
    EXPECT_EQ (a.current().name, "Shared");

    // Slot B moves drive to 0.75 and saves, so the shared file now holds 0.75.
    a.processor.setPlain ("drive", 0.75f);
    ASSERT_TRUE (a.presets->save().wasOk());

    a.state.setActiveSlot (0);
    EXPECT_TRUE (a.presets->isDirty()); // A still has 0.5, the file now 0.75
    a.processor.setPlain ("drive", 0.75f);
    // Slot A's dirty mark follows the file's new saved state, so matching 0.75 clears it.
    EXPECT_FALSE (a.presets->isDirty());
}

TEST_F (ManagerFixture, RenameRules)
{
    // A factory preset cannot be renamed.
    a.presets->loadInternal (choirs);
    EXPECT_EQ (a.presets->renameCurrent ("X").getErrorMessage(), "Only saved user presets can be renamed");

    // Two user presets in "Sub"; after the second saveAs the current preset is "Lead".
    ASSERT_TRUE (a.presets->saveAs ("Other", "Sub").wasOk());
    ASSERT_TRUE (a.presets->saveAs ("Lead", "Sub").wasOk());

    EXPECT_TRUE (a.presets->renameCurrent ("LEAD").wasOk()); // letter case only: nothing happens
    EXPECT_TRUE (userDir().getChildFile ("Sub/Lead.zorpreset").existsAsFile());
    EXPECT_EQ (a.current().name, "Lead");

    // Renaming onto a sibling's name is refused.
    EXPECT_EQ (a.presets->renameCurrent ("Other").getErrorMessage(), "A preset named \"Other\" already exists");
    // A reserved device name is refused.
    EXPECT_EQ (a.presets->renameCurrent ("nul").getErrorMessage(), "\"nul\" is a name Windows keeps for itself. Choose another name.");

    // Visiting slot B copies A's record, so both slots hold "Lead" and the rename must update
    // both.
    a.state.setActiveSlot (1);
    a.state.setActiveSlot (0);
    // The "?" is replaced in the file name by the character built below, and the old file is
    // removed.
    ASSERT_TRUE (a.presets->renameCurrent ("Lead?").wasOk());
    const auto renamed = "Lead" + utf8 ("\xef\xbc\x9f");
    EXPECT_TRUE (userDir().getChildFile ("Sub/" + renamed + ".zorpreset").existsAsFile());
    EXPECT_FALSE (userDir().getChildFile ("Sub/Lead.zorpreset").exists());
    // Both slots carry the new id and the name as typed.
    for (int slot : { 0, 1 })
    {
        EXPECT_EQ (a.presets->slotRecord (slot).id, (PresetId { PresetId::user, "Sub/" + renamed })) << slot;
        EXPECT_EQ (a.presets->slotRecord (slot).name, "Lead?") << slot;
    }
}

TEST_F (ManagerFixture, DeleteRules)
{
    // A factory preset cannot be deleted.
    a.presets->loadInternal (choirs);
    EXPECT_EQ (a.presets->deleteCurrent().getErrorMessage(), "Only saved user presets can be deleted");

    ASSERT_TRUE (a.presets->saveAs ("Gone", "").wasOk());
    // Slot B, a copy of A after the first visit, deletes the file.
    a.state.setActiveSlot (1);
    ASSERT_TRUE (a.presets->deleteCurrent().wasOk());
    EXPECT_FALSE (userDir().getChildFile ("Gone.zorpreset").exists());

    // The deleting slot's record is cleared: no origin, name or id, though its saved state stays
    // valid.
    const auto record = a.current();
    EXPECT_EQ (record.origin, PresetManager::none);
    EXPECT_TRUE (record.name.isEmpty());
    EXPECT_TRUE (record.id.isEmpty());
    EXPECT_TRUE (record.saved.isValid());

    // The other slot keeps its record and becomes an orphan when it looks.
    a.state.setActiveSlot (0);
    // Slot A still reads as userPreset until it refreshes and finds the file gone.
    EXPECT_EQ (a.current().origin, PresetManager::userPreset);
    EXPECT_TRUE (a.presets->refreshCurrentExists());
    EXPECT_EQ (a.current().origin, PresetManager::orphan);
}

TEST_F (ManagerFixture, ImportCopiesUnderAFreeNameAndLoads)
{
    // An existing "My Preset" occupies the name, so the import is stored as "My Preset 2".
    userDir().getChildFile ("My Preset.zorpreset").replaceWithText (presetDocument());
    const auto source = temp.write ("elsewhere/My Preset.zorpreset", presetDocument ("ZOR", "0.875"));

    ASSERT_TRUE (a.presets->importFile (source).wasOk());
    EXPECT_TRUE (userDir().getChildFile ("My Preset 2.zorpreset").existsAsFile());
    EXPECT_EQ (a.current().id.path, "My Preset 2");
    // The import also loads the copy, which carries drive 0.875.
    EXPECT_FLOAT_EQ (a.processor.plain ("drive"), 0.875f);

    // The file is copied before its product is checked. A document for another product is refused,
    // yet the copy stays and the current preset is unchanged.
    const auto foreign = temp.write ("elsewhere/Foreign.zorpreset", presetDocument ("XYZ"));
    EXPECT_EQ (a.presets->importFile (foreign).getErrorMessage(), "That preset belongs to another plugin.");
    EXPECT_TRUE (userDir().getChildFile ("Foreign.zorpreset").existsAsFile()); // the copy stays
    EXPECT_EQ (a.current().id.path, "My Preset 2");

    // A missing source fails at the copy step, and the error carries the system's message.
    const auto missing = temp.file ("elsewhere/absent.zorpreset");
    EXPECT_EQ (a.presets->importFile (missing).getErrorMessage(),
               "Couldn't copy absent.zorpreset into the preset library: No such file or directory");
}

TEST_F (ManagerFixture, ImportRefusesAnOversizedFileWithoutCopyingIt)
{
    // One byte over 8 MiB: a valid document at the start followed by spaces, so only the size
    // makes it fail.
    juce::MemoryBlock big (8 * 1024 * 1024 + 1, false);
    big.fillWith (' ');
    const auto text = presetDocument();
    big.copyFrom (text.toRawUTF8(), 0, text.getNumBytesAsUTF8());
    const auto source = temp.writeBytes ("elsewhere/Huge.zorpreset", big.getData(), big.getSize());

    EXPECT_EQ (a.presets->importFile (source).getErrorMessage(), "The file is too large to be a preset.");
    // Nothing is copied into the user folder.
    EXPECT_TRUE (zr_test_support::FullDisk::filesIn (userDir()).isEmpty());
}

TEST_F (ManagerFixture, SaveAsTakesEveryNameCheckNameAccepts)
{
    struct Case
    {
        juce::String name;
        const char* error; // nullptr: saved
    };
    // The extension ".zorpreset" adds 10 bytes, so 245 letters give a 255-byte file name and 246
    // give 256, which is refused. 80 three-byte characters give 250 bytes and pass.
    const Case cases[] = {
        { juce::String::repeatedString (utf8 ("\xe8\xaa\x9e"), 80), nullptr },  // 240 bytes
        { juce::String::repeatedString ("a", 245), nullptr },                    // a 255-byte file name
        { juce::String::repeatedString ("a", 246), "That name is too long. Choose a shorter one." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.getNumBytesAsUTF8());
        // The file is worked out before saving so the refused case can show that nothing was
        // created.
        const auto file = a.presets->getStore().fileForName (c.name, {});
        const auto saved = a.presets->saveAs (c.name, {});
        if (c.error != nullptr)
        {
            EXPECT_EQ (saved.getErrorMessage(), c.error);
            EXPECT_FALSE (file.exists());
            continue;
        }

        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        EXPECT_EQ (a.current().name, c.name);
        EXPECT_EQ (a.current().origin, PresetManager::userPreset);
        EXPECT_EQ (a.presets->getStore().read (file).code, keldane::PresetReadResult::ok);
    }
    // The two accepted names leave exactly two files in the user folder.
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (userDir()).size(), 2) << "no temporary file is left";
}

//==============================================================================
// "library.xml"

TEST_F (ManagerFixture, FavouritesLiveInTheLibraryFile)
{
    // A fresh instance has no favourites and no default.
    EXPECT_TRUE (a.presets->favouriteIds().empty());
    EXPECT_TRUE (a.presets->defaultId().isEmpty());

    ASSERT_TRUE (a.presets->setFavourite (choirs, true).wasOk());
    // Adding the same favourite twice keeps one entry, so three calls leave two children.
    ASSERT_TRUE (a.presets->setFavourite (choirs, true).wasOk());
    ASSERT_TRUE (a.presets->setFavourite (excitingStuff, true).wasOk());
    auto xml = juce::parseXML (library());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KELDANE_LIBRARY");
    EXPECT_EQ (xml->getNumChildElements(), 2);
    // The library file is written with CRLF line endings.
    EXPECT_TRUE (library().loadFileAsString().contains ("\r\n"));

    const auto favs = a.presets->favouriteIds();
    ASSERT_EQ (favs.size(), 2u);
    // Favourites keep the order in which they were added.
    EXPECT_EQ (favs[0], choirs);
    EXPECT_TRUE (a.presets->isFavourite (excitingStuff));

    ASSERT_TRUE (a.presets->setFavourite (choirs, false).wasOk());
    EXPECT_FALSE (a.presets->isFavourite (choirs));
    EXPECT_EQ (a.presets->favouriteIds().size(), 1u);
}

TEST_F (ManagerFixture, AnotherInstancesEditIsPickedUpAndForeignContentSurvives)
{
    EXPECT_FALSE (a.presets->isFavourite (choirs));
    // Another instance's edit is read on the next query. A FAV child is recognised under any root
    // name.
    temp.write ("Keldane/Zorelle Ririv/library.xml",
                "<OTHER_ROOT extra=\"kept\"><NOTE text=\"x\"/><FAV id=\"factory:Factory Presets/Choirs\"/></OTHER_ROOT>");
    EXPECT_TRUE (a.presets->isFavourite (choirs));

    // Writing keeps the foreign root, its attribute and the NOTE child, adding one FAV beside them
    // for three children.
    ASSERT_TRUE (a.presets->setFavourite (excitingStuff, true).wasOk());
    auto xml = juce::parseXML (library());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OTHER_ROOT");
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept");
    EXPECT_NE (xml->getChildByName ("NOTE"), nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (library().getParentDirectory()), juce::StringArray ("library.xml"))
        << "a readable file is not kept aside";

    // A malformed or hostile file reads as empty.
    temp.write ("Keldane/Zorelle Ririv/library.xml", "<KELDANE_LIBRARY default=\"user:x\"><FAV id=\"a\">" + juce::String::repeatedString ("<a>", 5000));
    // An unclosed document with 5000 nested elements yields no favourites and no default.
    EXPECT_TRUE (a.presets->favouriteIds().empty());
    EXPECT_TRUE (a.presets->defaultId().isEmpty());
}

TEST_F (ManagerFixture, ALibrarySaveThatFallsShortKeepsTheOldFile)
{
    // The first favourite creates the file; its bytes are kept to compare after the failed write.
    ASSERT_TRUE (a.presets->setFavourite (choirs, true).wasOk());
    juce::MemoryBlock before;
    ASSERT_TRUE (library().loadFileAsData (before));

    juce::Result toggled = juce::Result::ok();
    {
        // The write fails with "No space left on device" only while the FullDisk object is in
        // scope.
        zr_test_support::FullDisk disk (60);
        toggled = a.presets->setFavourite (excitingStuff, true);
    }
    EXPECT_EQ (toggled.getErrorMessage(), "Couldn't write " + library().getFullPathName() + ": No space left on device");
    juce::MemoryBlock after;
    ASSERT_TRUE (library().loadFileAsData (after));
    // The old file is byte for byte unchanged and no partial file is left beside it.
    EXPECT_EQ (after, before);
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (library().getParentDirectory()), juce::StringArray ("library.xml"));
}

TEST_F (ManagerFixture, AMalformedLibraryIsKeptAsideBeforeTheFirstChange)
{
    // A hand edit with one stray "&amp" (no ";") next to a default and three favourites.
    const juce::String handEdited =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<KELDANE_LIBRARY default=\"user:Lead\">\n"
        "  <FAV id=\"user:Rock &amp Roll\"/>\n"
        "  <FAV id=\"factory:Factory Presets/Choirs\"/>\n"
        "  <FAV id=\"user:Pads/Warm\"/>\n"
        "</KELDANE_LIBRARY>\n";
    temp.write ("Keldane/Zorelle Ririv/library.xml", handEdited);
    juce::StringArray log;
    a.presets->onDiagnostic = [&] (const juce::String& line) { log.add (line); };

    // The stray entity makes the whole file unreadable, so nothing from it is used.
    EXPECT_TRUE (a.presets->favouriteIds().empty()) << "an unreadable file reads as empty";
    // The first change moves the unreadable file aside and writes a new file holding only the new
    // favourite; the old default and favourites are not carried over.
    ASSERT_TRUE (a.presets->setFavourite (excitingStuff, true).wasOk());

    const auto kept = library().getSiblingFile ("library.xml.unreadable");
    EXPECT_EQ (kept.loadFileAsString(), handEdited);
    const auto xml = juce::parseXML (library());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), excitingStuff.toString());
    // One diagnostic line reports the move.
    EXPECT_EQ (log, juce::StringArray ("library.xml could not be read; kept it as library.xml.unreadable"));

    // The next change replaces only the new file.
    ASSERT_TRUE (a.presets->setFavourite (excitingStuff, false).wasOk());
    // The file kept aside is not touched again, and no second diagnostic appears.
    EXPECT_EQ (kept.loadFileAsString(), handEdited);
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (library().getParentDirectory()),
               juce::StringArray ("library.xml", "library.xml.unreadable"));
    EXPECT_EQ (log.size(), 1);
}

TEST_F (ManagerFixture, TheUserDefaultPreset)
{
    // After initPatch there is no saved preset, so setAsDefault is refused.
    a.presets->initPatch();
    EXPECT_EQ (a.presets->setAsDefault().getErrorMessage(), "Save the preset first");

    a.presets->loadInternal (excitingStuff);
    ASSERT_TRUE (a.presets->setAsDefault().wasOk());
    EXPECT_EQ (a.presets->defaultId(), excitingStuff);

    // A new instance starts with it.
    Instance b (temp.dir);
    // applyDefault returns true when the stored default loads.
    EXPECT_TRUE (b.presets->applyDefault());
    EXPECT_EQ (b.current().id, excitingStuff);
    EXPECT_FLOAT_EQ (b.processor.plain ("drive"), 1.0f);

    // A default that no longer loads falls back to the factory values.
    ASSERT_TRUE (a.presets->saveAs ("Temp", "").wasOk());
    ASSERT_TRUE (a.presets->setAsDefault().wasOk());
    userDir().getChildFile ("Temp.zorpreset").deleteFile();
    Instance c (temp.dir);
    EXPECT_FALSE (c.presets->applyDefault());
    EXPECT_EQ (c.current().origin, PresetManager::builtInDefault);
    EXPECT_TRUE (c.presets->getFailedIds().contains ("user:Temp"));

    // An id pointing out of "User Presets" stays inside it.
    temp.write ("Keldane/Zorelle Ririv/library.xml", "<KELDANE_LIBRARY default=\"user:../../../escape\"/>");
    // A real preset sits at the place the escaping path would reach, and the new instance still
    // does not load it.
    temp.write ("escape.zorpreset", presetDocument ("ZOR", "0.9"));
    Instance d (temp.dir);
    EXPECT_FALSE (d.presets->applyDefault());
}

//==============================================================================
// The "PRESETS" session section

TEST_F (ManagerFixture, SessionRoundTripKeepsEverySlotsRecord)
{
    // Slot A saves "Kept" and slot B saves "Vanishing", then drive moves in B. The chunk is
    // written before B's file is deleted.
    ASSERT_TRUE (a.presets->saveAs ("Kept", "").wasOk());
    a.state.setActiveSlot (1);
    ASSERT_TRUE (a.presets->saveAs ("Vanishing", "").wasOk());
    a.processor.setPlain ("drive", 0.125f);

    juce::MemoryBlock chunk;
    a.state.writeSession (chunk);
    userDir().getChildFile ("Vanishing.zorpreset").deleteFile();

    Instance b (temp.dir);
    b.changes = 0;
    ASSERT_TRUE (b.state.readSession (chunk.getData(), static_cast<int> (chunk.getSize())));
    // Reading the session reports at least one change.
    EXPECT_GE (b.changes, 1);

    const auto slotA = b.presets->slotRecord (0);
    EXPECT_EQ (slotA.id, (PresetId { PresetId::user, "Kept" }));
    EXPECT_EQ (slotA.origin, PresetManager::userPreset);
    // Slot A's saved state is restored from the chunk, not reread from the file.
    EXPECT_TRUE (slotA.saved.isEquivalentTo (a.presets->slotRecord (0).saved));

    const auto slotB = b.presets->slotRecord (1);
    EXPECT_EQ (slotB.name, "Vanishing");
    // B's file is gone, so its record reads as an orphan. The active slot is restored, and B is
    // dirty and saveable.
    EXPECT_EQ (slotB.origin, PresetManager::orphan);
    EXPECT_EQ (b.state.getActiveSlot(), 1);
    EXPECT_TRUE (b.presets->isDirty()); // drive moved after the save
    EXPECT_TRUE (b.presets->canSave());
}

TEST_F (ManagerFixture, SessionReaderFollowsRepairedNamesAndPartialSections)
{
    // The user file's name uses a replacement character, while the session below refers to it as
    // "user:A:B".
    const auto portable = "A" + utf8 ("\xe2\x88\x95") + "B";
    userDir().getChildFile (portable + ".zorpreset").replaceWithText (presetDocument());

    ASSERT_EQ (a.presets->loadInternal (choirs), 0);
    // Visiting slot B and returning leaves both slots holding "Choirs".
    a.state.setActiveSlot (1);
    a.state.setActiveSlot (0);

    juce::ValueTree section ("PRESETS");
    // The child's type is not checked: the first child applies to slot 0, and its id path "A:B"
    // resolves to the existing file's name.
    section.appendChild (juce::ValueTree ("ANY", { { "id", "user:A:B" }, { "name", "A/B" }, { "origin", "user" } }), nullptr);
    a.presets->readSection (section);

    EXPECT_EQ (a.presets->slotRecord (0).id, (PresetId { PresetId::user, portable }));
    EXPECT_EQ (a.presets->slotRecord (0).name, "A/B");
    EXPECT_EQ (a.presets->slotRecord (0).origin, PresetManager::userPreset);
    // The child carries no saved state, so none is set.
    EXPECT_FALSE (a.presets->slotRecord (0).saved.isValid());
    EXPECT_EQ (a.presets->slotRecord (1).id, choirs); // no child for slot B: unchanged

    // Unknown origins read as "none"; written back they stay "none".
    juce::ValueTree odd ("PRESETS");
    // An unparseable id and an unknown origin.
    odd.appendChild (juce::ValueTree ("SLOT", { { "id", "bogus" }, { "origin", "weird" } }), nullptr);
    a.presets->readSection (odd);
    EXPECT_EQ (a.presets->slotRecord (0).origin, PresetManager::none);

    juce::ValueTree written ("PRESETS");
    // One child is written per slot. Slot 0's bad id comes out as an empty user id, and slot 1
    // carries its saved state as a ZOR_PRESET child.
    a.presets->writeSection (written);
    ASSERT_EQ (written.getNumChildren(), 2);
    EXPECT_EQ (written.getChild (0)["origin"].toString(), "none");
    EXPECT_EQ (written.getChild (0)["id"].toString(), "user:");
    EXPECT_EQ (written.getChild (1)["id"].toString(), "factory:Factory Presets/Choirs");
    EXPECT_EQ (written.getChild (1)["origin"].toString(), "factory");
    EXPECT_TRUE (written.getChild (1).getChild (0).hasType ("ZOR_PRESET"));
}

TEST_F (ManagerFixture, SessionWritesFromAnotherThreadSeeWholeRecords)
{
    // The host may ask for the chunk while the editor changes presets.
    std::atomic<bool> stop { false };
    // The host thread writes the session over and over while the main thread alternates loading
    // and initPatch.
    std::thread host ([&] {
        juce::MemoryBlock chunk;
        while (! stop)
            a.state.writeSession (chunk);
    });

    for (int i = 0; i < 200; ++i)
    {
        a.presets->loadInternal (i % 2 == 0 ? choirs : excitingStuff);
        a.presets->initPatch();
    }
    stop = true;
    host.join();
    // The loop ends on initPatch, which leaves the built-in default as the origin.
    EXPECT_EQ (a.current().origin, PresetManager::builtInDefault);
}
