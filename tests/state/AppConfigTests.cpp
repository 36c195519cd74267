// The shared configuration file "config.xml".

#include "TestSupport.h"

#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

namespace
{
// Builds the traits that place a field in the AppConfig scope, so the two fields in Instance are
// loaded from and saved to the shared file rather than kept per instance.
Traits app()
{
    return statetest::traits (FieldScope::AppConfig);
}

/** One instance sharing the folder's "config.xml". */
struct Instance
{
    // The observers are attached before setAppConfigFile so that the first load, which refreshes
    // any field it changes, is counted; a pollHz of 0 means the file is never polled, as the last
    // test checks.
    explicit Instance (const juce::File& file, int pollHz = 0)
    {
        tips.onChange = [this] (bool) { ++tipsCalls; };
        width.onChange = [this] (int) { ++widthCalls; };
        state.onAppConfigReloaded = [this] { ++reloads; };
        state.setAppConfigFile (file, pollHz);
    }

    // Declared before the fields because each Field is built against this State; member order is
    // the construction order.
    State state { "ZOR", 1, 2, UndoScope::PerSlot };
    Field<bool> tips { state, "tooltips", true, app() };
    Field<int> width { state, "windowWidth", 0, app() };
    int tipsCalls = 0, widthCalls = 0, reloads = 0;
};

// Parses the file as it is on disk right now, bypassing any instance; the tests treat a null
// result as an unreadable file.
std::unique_ptr<juce::XmlElement> readXml (const juce::File& f)
{
    return juce::parseXML (f);
}
} // namespace

TEST (AppConfig, WritesExactAttributesAndOnlyOnChange)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Keldane/Zorelle Ririv/config.xml");
    Instance a (file);

    // Setting a field to the value it already holds is not a change, so no file is created.
    a.tips.set (true, {}); // its default: nothing written
    EXPECT_FALSE (file.exists());

    a.tips.set (false, {});
    a.width.set (1100, {});
    auto xml = readXml (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "APPCONFIG");
    EXPECT_EQ (xml->getStringAttribute ("tooltips"), "0");
    EXPECT_EQ (xml->getStringAttribute ("windowWidth"), "1100");
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    a.tips.set (true, {});
    EXPECT_EQ (readXml (file)->getStringAttribute ("tooltips"), "1");

    // Setting the same value again must not rewrite the file: its stamp stays equal to the one
    // taken after the previous save.
    const auto before = keldane::FileStamp::of (file);
    a.tips.set (true, {});
    EXPECT_EQ (keldane::FileStamp::of (file), before);
}

TEST (AppConfig, UnknownAttributesAreKeptAndAForeignRootIsRead)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");
    // The root tag is not APPCONFIG and carries an attribute no field knows; the load still reads
    // tooltips, and the next save keeps futureSetting.
    file.replaceWithText ("<?xml version=\"1.0\"?>\n<SETTINGS tooltips=\"0\" futureSetting=\"abc\"/>\n");

    Instance a (file);
    EXPECT_FALSE (a.tips.get());
    EXPECT_EQ (a.tipsCalls, 1) << "the load refreshes changed observers";

    a.width.set (800, {});
    const auto xml = readXml (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("futureSetting"), "abc");
    EXPECT_EQ (xml->getStringAttribute ("tooltips"), "0");
    EXPECT_EQ (xml->getStringAttribute ("windowWidth"), "800");
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (temp.folder), juce::StringArray ("config.xml")) << "a readable file is not kept aside";
}

TEST (AppConfig, MalformedOrHostileFilesLeaveTheSettingsAlone)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");

    // Ends with a valid-looking APPCONFIG behind 100,000 nested tags; together with plain text and
    // an empty file, each must leave tooltips at its default of true.
    const auto deep = juce::String::repeatedString ("<a>", 100000) + "<APPCONFIG tooltips=\"0\"/>";
    const juce::String texts[] = { "not xml at all", deep, "" };
    for (const auto& text : texts)
    {
        file.replaceWithText (text);
        Instance a (file);
        EXPECT_TRUE (a.tips.get());
        // Reload reports false because the file has not changed since the failed load, so it is
        // not parsed a second time.
        EXPECT_FALSE (a.state.reloadAppConfigIfChanged()) << "the same broken file is not parsed again";
    }
}

TEST (AppConfig, CraftedDeepTextIsRefusedWithoutACrash)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");

    // Each nests every <b> in the framework's parser (hundreds of thousands of levels, enough to
    // overflow its stack) while the text stays well under the size cap.
    const auto deep = juce::String::repeatedString ("<b>", 300000);
    // Each text is broken near its start but followed by deep nesting, so the load must give up
    // without descending; tipsCalls of 0 shows that tooltips=\"0\" was never applied.
    const juce::String texts[] = {
        "<APPCONFIG tooltips=\"0\"><a \"" + deep,
        "<APPCONFIG tooltips=\"0\"><a x=\"1\" ! " + deep,
        "<APPCONFIG tooltips=\"0\">&</APPCONFIG>;" + deep,
    };
    for (const auto& text : texts)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        Instance a (file);
        EXPECT_TRUE (a.tips.get()) << "the setting keeps its default";
        EXPECT_EQ (a.tipsCalls, 0);
    }
}

TEST (AppConfig, UnwritableFolderReportsTheSystemsReason)
{
    statetest::TempFolder temp;
    // A file where the folder should be: no user, not even root, can create the config there.
    const auto blocker = temp.folder.getChildFile ("blocked");
    blocker.replaceWithText ("x");
    const auto file = blocker.getChildFile ("config.xml");

    Instance a (file);
    juce::StringArray messages;
    a.state.onAppConfigWriteFailed = [&] (const juce::String& m) { messages.add (m); };

    a.tips.set (false, {});
    ASSERT_EQ (messages.size(), 1);
    // The message joins the full path with the operating system's own error text.
    EXPECT_EQ (messages[0], "Couldn't write " + file.getFullPathName() + ": Not a directory");
    EXPECT_FALSE (a.tips.get()) << "the instance keeps the new value";
}

TEST (AppConfig, ASaveThatFallsShortKeepsTheOldFile)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");
    Instance a (file);
    a.width.set (1100, {});
    a.tips.set (false, {});
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    juce::StringArray messages;
    a.state.onAppConfigWriteFailed = [&] (const juce::String& m) { messages.add (m); };
    {
        // While disk is in scope the save runs out of space; when it ends, the old file must be
        // byte for byte the same and no partial or temporary file may be left in the folder.
        zr_test_support::FullDisk disk (40);
        a.width.set (1300, {});
    }

    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "Couldn't write " + file.getFullPathName() + ": No space left on device");
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (temp.folder), juce::StringArray ("config.xml"));
    EXPECT_EQ (a.width.get(), 1300) << "the instance keeps the new value";
}

TEST (AppConfig, AMalformedFileIsKeptAsideOnceBeforeTheFirstSave)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");
    const juce::String handEdited = "<?xml version=\"1.0\"?>\n<APPCONFIG tooltips=\"0\" windowWidth=\"1400\" note=\"R&amp\"/>\n";
    // The entity has no closing semicolon, which makes the file unreadable; it is written with \n
    // endings so it can be compared exactly after it is moved aside.
    file.replaceWithText (handEdited, false, false, "\n");

    Instance a (file);
    juce::StringArray log;
    a.state.onDiagnostic = [&] (const juce::String& line) { log.add (line); };
    EXPECT_TRUE (a.tips.get()) << "an unreadable file counts as empty";

    a.width.set (900, {});
    const auto kept = temp.folder.getChildFile ("config.xml.unreadable");
    EXPECT_EQ (kept.loadFileAsString(), handEdited);
    // The new file holds only the non-default width: the unreadable file's tooltips=\"0\" never
    // loaded, so tooltips stays at its default and is not written. The framework writes the file
    // with \r\n line endings.
    EXPECT_EQ (file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<APPCONFIG windowWidth=\"900\"/>\r\n");
    EXPECT_EQ (log, juce::StringArray ("config.xml could not be read; kept it as config.xml.unreadable"));

    // Later saves replace only the new file.
    a.tips.set (false, {});
    EXPECT_EQ (kept.loadFileAsString(), handEdited);
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (temp.folder), juce::StringArray ("config.xml", "config.xml.unreadable"));
    EXPECT_EQ (log.size(), 1);

    // Broken again, and read by the poll: the next save keeps it under a new name.
    file.replaceWithText ("<APPCONFIG & />");
    // A changed file counts as reloaded even though it cannot be parsed; the next save moves it
    // aside under the first free name, unreadable-2, because config.xml.unreadable is already
    // taken.
    ASSERT_TRUE (a.state.reloadAppConfigIfChanged());
    a.width.set (1000, {});
    EXPECT_EQ (temp.folder.getChildFile ("config.xml.unreadable-2").loadFileAsString(), "<APPCONFIG & />");
    EXPECT_EQ (kept.loadFileAsString(), handEdited);
}

TEST (AppConfig, ChangeByAnotherWriterWithinTheSameSecondIsPickedUp)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");
    Instance a (file);
    Instance b (file);

    a.tips.set (false, {});
    // The instance recognises its own save and does not reload it; b, which did not write it,
    // does.
    EXPECT_FALSE (a.state.reloadAppConfigIfChanged()) << "its own save is not reloaded";

    ASSERT_TRUE (b.state.reloadAppConfigIfChanged());
    EXPECT_FALSE (b.tips.get());
    EXPECT_EQ (b.tipsCalls, 1);
    EXPECT_EQ (b.widthCalls, 0) << "only observers of changed fields run";

    // Same size, same second: only the nanosecond stamp tells.
    a.tips.set (true, {});
    ASSERT_TRUE (b.state.reloadAppConfigIfChanged());
    EXPECT_TRUE (b.tips.get());
}

TEST (AppConfig, PollPicksUpAnotherInstancesChange)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");
    // Only the watcher polls; the writer saves and never reloads, so the watcher's reload counter
    // can only rise through its own poll.
    Instance watcher (file, 20);
    Instance writer (file);

    writer.width.set (1234, {});
    ASSERT_TRUE (statetest::pumpUntil ([&] { return watcher.reloads > 0; }));
    EXPECT_EQ (watcher.width.get(), 1234);
    EXPECT_EQ (watcher.widthCalls, 1);
    EXPECT_EQ (watcher.tipsCalls, 0);

    // No change, no reload.
    const int reloads = watcher.reloads;
    statetest::pumpMessages (150);
    EXPECT_EQ (watcher.reloads, reloads);
}

TEST (AppConfig, NoFileOrNoRateMeansNoPolling)
{
    statetest::TempFolder temp;
    // An empty File turns saving into a no-op and gives reload nothing to check, even with a poll
    // rate set.
    Instance none (juce::File(), 4);
    none.tips.set (false, {}); // saving without a file does nothing
    EXPECT_FALSE (none.state.reloadAppConfigIfChanged());

    const auto file = temp.folder.getChildFile ("config.xml");
    // A rate of 0 turns off polling, so the writer's change is not picked up after 100 pumped
    // messages.
    Instance quiet (file, 0);
    Instance writer (file);
    writer.tips.set (false, {});
    statetest::pumpMessages (100);
    EXPECT_EQ (quiet.reloads, 0);
    EXPECT_TRUE (quiet.tips.get());
}
