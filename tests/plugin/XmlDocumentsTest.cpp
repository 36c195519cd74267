// Every XML file the product writes, read back through readUntrustedXml, and every malformed
// file refused by the reader of each, leaving it as it was on disk.

#include "plugin/MessageCenter.h"
#include "ZorState.h"
#include "xml/UntrustedXml.h"

#include "tests/state/presets/ManagerFixture.h"
#include "tests/support/MalformedXml.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::File onlyPresetFileIn (const juce::File& folder)
{
    const auto found = folder.findChildFiles (juce::File::findFiles, true, "*.zorpreset");
    return found.size() == 1 ? found.getFirst() : juce::File();
}
} // namespace

// What the framework's parser read from these files before, our reader reads now: the same
// elements, attributes in the same order, the same text.
TEST (XmlDocuments, EachFileTheProductWritesReadsToTheSameTree)
{
    TempFolder temp;

    Instance instance (temp.dir);
    ASSERT_TRUE (instance.presets->saveAs ("Lead: \"Shine\" & <Air>", "Vocals").wasOk());
    ASSERT_TRUE (instance.presets->setFavourite (instance.current().id, true).wasOk());
    ASSERT_TRUE (instance.presets->setAsDefault().wasOk());

    ZorState settings;
    settings.setAppConfigFile (temp.file ("config.xml"), 0);
    settings.tooltips.set (false, {});
    settings.showValues.set (false, {});

    keldane::MessageCenter notices (temp.file ("notices.xml"));
    notices.markMachineShown ("welcome");
    notices.markMachineShown ("model \"Rec\" & <Mod> missing");

    const std::pair<const char*, juce::File> files[] = {
        { "a preset", onlyPresetFileIn (instance.presets->getStore().userPresetsDir()) },
        { "config.xml", temp.file ("config.xml") },
        { "library.xml", instance.presets->libraryFile() },
        { "notices.xml", temp.file ("notices.xml") },
        { "the shipped layout document", juce::File (ZR_SHIPPED_LAYOUT) },
    };
    for (const auto& [name, file] : files)
    {
        const auto bytes = bytesOf (file);
        ASSERT_GT (bytes.getSize(), 0u) << name;
        const auto ours = keldane::readUntrustedXml (bytes.getData(), bytes.getSize());
        const auto before = juce::parseXML (bytes.toString());
        ASSERT_NE (ours.root, nullptr) << name << ": " << ours.error;
        ASSERT_NE (before, nullptr) << name;
        EXPECT_TRUE (ours.root->isEquivalentTo (before.get(), false)) << name;
        EXPECT_EQ (ours.root->toString(), before->toString()) << name;
        EXPECT_GT (ours.root->getNumAttributes() + ours.root->getNumChildElements(), 0) << name;
    }
}

// Each reader refuses the file with its documented outcome and writes nothing: a preset reads
// as "not a valid preset" (or too large), "config.xml" leaves the settings as they were,
// "library.xml" holds no favourite, "notices.xml" no shown notice.
TEST (XmlDocuments, MalformedFilesAreRefusedByEveryReaderAndLeftOnDisk)
{
    TempFolder temp;
    Instance instance (temp.dir, false);
    const auto presetFile = instance.presets->getStore().userPresetsDir().getChildFile ("Bad.zorpreset");
    const auto libraryFile = instance.presets->libraryFile();
    const auto configFile = temp.file ("config.xml");
    const auto noticesFile = temp.file ("notices.xml");

    ZorState settings;
    settings.setAppConfigFile (configFile, 0);
    settings.tooltips.set (false, {}); // not the default: a refused file must not reset it

    for (const auto& c : keldane::test::malformedXmlCases())
    {
        if (c.bytes.empty())
            continue;
        for (const auto& file : { presetFile, libraryFile, configFile, noticesFile })
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size())) << c.name;

        const bool tooLarge = c.bytes.size() > 8 * 1024 * 1024;
        EXPECT_EQ (instance.presets->getStore().read (presetFile).code,
                   tooLarge ? keldane::PresetReadResult::tooLarge : keldane::PresetReadResult::notAPreset) << c.name;
        EXPECT_FALSE (keldane::PresetStore::parse (c.bytes.data(), c.bytes.size()).isValid()) << c.name;

        settings.loadAppConfig();
        EXPECT_FALSE (settings.tooltips.get()) << c.name;

        EXPECT_TRUE (instance.presets->favouriteIds().empty()) << c.name;
        EXPECT_TRUE (instance.presets->defaultId().isEmpty()) << c.name;

        EXPECT_FALSE (keldane::MessageCenter (noticesFile).machineShown ("k")) << c.name;
        EXPECT_FALSE (keldane::MessageCenter::parseMarkerBytes (c.bytes.data(), c.bytes.size()).isValid()) << c.name;

        for (const auto& file : { presetFile, libraryFile, configFile, noticesFile })
            EXPECT_TRUE (bytesOf (file) == juce::MemoryBlock (c.bytes.data(), c.bytes.size()))
                << c.name << ": " << file.getFileName() << " changed";
    }
}
