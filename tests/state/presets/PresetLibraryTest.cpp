/*
 * Tests the built-in preset banks and the PresetLibrary that lists them together with the user's
 * preset files. The first three tests read the embedded banks directly: each text must parse and
 * validate through PresetStore, and chosen rows, counts and value ranges are pinned to exact
 * texts. The fixture builds a PresetStore over a temporary folder and wraps it in a PresetLibrary.
 * It also collects every onWarning message so tests can assert on them. Banks are registered with
 * addEmbeddedBank before scan, findEmbedded or sections are called, and touch shapes the user
 * folder that scan walks.
 */
#include "PresetLibrary.h"
#include "TempFolder.h"
#include "ZorBanks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

using keldane::EmbeddedPreset;
using keldane::EmptyBank;
using keldane::PresetId;
using keldane::PresetLibrary;
using keldane::PresetStore;

namespace
{

// Builds the string from exactly length bytes, because embedded texts carry no terminator and may
// run straight into the next preset's text.
juce::String textOf (const EmbeddedPreset& p) { return juce::String::fromUTF8 (p.text, p.length); }

// Parses the raw bytes, validates them against the store's product spec and returns the payload's
// PARAMS child, so row checks read values as the loader would see them.
juce::ValueTree paramsOf (const EmbeddedPreset& p, const PresetStore& store)
{
    return store.validate (PresetStore::parse (p.text, static_cast<size_t> (p.length))).payload.getChildWithName ("PARAMS");
}

// Finds the PARAM child whose id matches and returns its value as text. Values are compared as
// strings so the exact stored rendering is pinned, not a rounded number; an absent id gives an
// empty string.
juce::String valueText (const juce::ValueTree& params, const char* id)
{
    return params.getChildWithProperty ("id", id)["value"].toString();
}

// Members are built in declaration order, which the fields rely on: the temporary folder must
// exist before the store is given its directory, and the store before the library that holds it.
struct LibraryFixture : ::testing::Test
{
    TempFolder temp;
    PresetStore store { productSpec (temp.dir) };
    PresetLibrary library { store };
    juce::StringArray warnings;

    LibraryFixture()
    {
        // Warnings are kept in arrival order so tests can compare the whole list, not just a
        // count.
        library.onWarning = [this] (const juce::String& w) { warnings.add (w); };
    }

    // Registers the two product banks in list order, so scan gives indices 0 to 19 to the factory
    // bank and 20 onwards to the artist bank. The factory bank is hidden when empty and the artist
    // bank is shown when empty.
    void addProductBanks()
    {
        library.addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), EmptyBank::hide);
        library.addEmbeddedBank ("Artist Presets", zor_artist::factoryPresets(), EmptyBank::show);
    }

    // The relative path may name subfolders, so the parent folder is created before the empty
    // file.
    void touch (const juce::String& relative) const
    {
        auto f = store.userPresetsDir().getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.create();
    }
};

} // namespace

//==============================================================================
// Built-in banks

TEST (EmbeddedBanks, EveryTextIsAValidPresetDelimitedOnlyByItsLength)
{
    // Each test reads the banks with its own store, since these tests use no fixture.
    TempFolder temp;
    PresetStore store (productSpec (temp.dir));

    for (const auto& bank : { zor_factory::factoryPresets(), zor_artist::factoryPresets() })
    {
        // Counts presets whose text is immediately followed by the next one in memory. At least
        // one per bank shows that a reader which looked for a terminator would run into the next
        // preset, so length alone must bound each text.
        int followedByData = 0;
        for (size_t i = 0; i < bank.size(); ++i)
        {
            const auto& p = bank[i];
            const auto result = store.validate (PresetStore::parse (p.text, static_cast<size_t> (p.length)));
            ASSERT_EQ (result.code, 0) << p.name;
            EXPECT_EQ (result.payload.getChildWithName ("PARAMS").getNumChildren(), 5) << p.name;
            EXPECT_FALSE (paramsOf (p, store).getChildWithProperty ("id", "bypass").isValid());
            // The next text starts right where this one ends: no terminator between them.
            if (i + 1 < bank.size() && bank[i + 1].text == p.text + p.length)
                ++followedByData;

            // The stored text is exactly the framework's rendering of its own tree.
            juce::XmlElement::TextFormat format;
            // Line endings are set to a bare newline so the rendering is compared byte for byte
            // with the stored text.
            format.newLineChars = "\n";
            EXPECT_EQ (juce::parseXML (textOf (p))->toString (format), textOf (p)) << p.name;
        }
        EXPECT_GT (followedByData, 0);
    }
}

TEST (EmbeddedBanks, FactoryBankIsExact)
{
    TempFolder temp;
    PresetStore store (productSpec (temp.dir));
    const auto bank = zor_factory::factoryPresets();
    // 20 presets: indices 0 to 9 sit at the bank's root and 10 to 19 in the "Instrument" folder,
    // as the loop below checks.
    ASSERT_EQ (bank.size(), 20u);

    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank[i].folder, i < 10 ? "" : "Instrument") << i;

    // Rows chosen to cover both parameter orders, each version and the odd value texts.
    struct Row { size_t index; const char* name; const char* version; const char* drive; const char* mix; const char* mode; const char* output; bool orderA; };
    // Each row gives expected texts for drive, mix, mode and output. orderA says whether the
    // second PARAM child is "mix" (true) or "inOut" (false).
    const Row rows[] = {
        { 0, "Perfect Ririv", "0.4.0", "0.7720000147819519", "0.6999999284744263", "0.0", "0.0", true },
        { 1, "Perfect Ririv Mod", "0.4.0", "0.7559999227523804", "0.6039999127388", "1.0", "0.0", true },
        { 4, "Rap Ririv$$", "0.5.1", "0.7657143473625183", "0.3171428442001343", "0.0", "0.4000001847743988", false },
        { 6, "RnB Ririv$$", "0.5.1", "0.631428599357605", "0.7885714769363403", "1.0", "-0.4999998211860657", false },
        { 9, "Choirs", "0.4.0", "0.3720000088214874", "0.7160000205039978", "1.0", "0.0", false },
        { 19, "Exciting Stuff", "0.4.0", "1.0", "1.0", "1.0", "0.0", false },
    };
    for (const auto& r : rows)
    {
        const auto& p = bank[r.index];
        EXPECT_EQ (p.name, r.name);
        const auto text = textOf (p);
        EXPECT_TRUE (text.contains ("pluginVersion=\"" + juce::String (r.version) + "\"")) << r.name;
        const auto params = paramsOf (p, store);
        EXPECT_EQ (valueText (params, "drive"), r.drive) << r.name;
        EXPECT_EQ (valueText (params, "mix"), r.mix) << r.name;
        EXPECT_EQ (valueText (params, "mode"), r.mode) << r.name;
        EXPECT_EQ (valueText (params, "output"), r.output) << r.name;
        EXPECT_EQ (valueText (params, "inOut"), "1.0") << r.name;
        // The second child's id tells the two parameter orders apart, because both orders start
        // with drive.
        EXPECT_EQ (params.getChild (1)["id"].toString(), r.orderA ? "mix" : "inOut") << r.name;
    }
}

TEST (EmbeddedBanks, ArtistBankMeetsEveryGivenCountRangeAndRow)
{
    TempFolder temp;
    PresetStore store (productSpec (temp.dir));
    const auto bank = zor_artist::factoryPresets();
    // 77 presets spread over nine folders; the folder sizes below add up to this.
    ASSERT_EQ (bank.size(), 77u);

    struct Folder { int size; int mods; std::vector<const char*> versions; };
    // Per folder: the preset count, how many have mode "1.0", and the expected pluginVersion by
    // position. The last version repeats for any later position, so "Artist 2" is all 0.5.0, and
    // in "Artist 5" positions 0 and 1 are 0.5.1 while positions 2 to 14 are 0.4.0.
    const std::map<juce::String, Folder> folders = {
        { "Artist 1", { 8, 6, { "0.5.1", "0.5.1", "0.5.1", "0.5.1", "0.5.1", "0.5.0", "0.5.0", "0.5.0" } } },
        { "Artist 2", { 5, 5, { "0.5.0" } } },
        { "Artist 3", { 6, 3, { "0.5.0" } } },
        { "Artist 4", { 10, 3, { "0.5.1" } } },
        { "Artist 5", { 15, 9, { "0.5.1", "0.5.1", "0.4.0" } } },
        { "Artist 6", { 15, 5, { "0.5.0" } } },
        { "Artist 7", { 6, 4, { "0.4.0" } } },
        { "Artist 8", { 7, 3, { "0.5.0" } } },
        { "Artist 9", { 5, 2, { "0.4.1", "0.5.0", "0.4.1", "0.5.0", "0.5.0" } } },
    };

    std::map<juce::String, int> sizes, mods, positions;
    // Sentinels start outside every possible value, so the first preset replaces them. Drive and
    // mix lie within 0 to 1, hence 2 and -1; output uses 99 and -99.
    double minDrive = 2, maxDrive = -1, minMix = 2, maxMix = -1, minOut = 99, maxOut = -99;
    for (const auto& p : bank)
    {
        // ASSERT stops the test on an unknown folder before at() would throw.
        ASSERT_TRUE (folders.count (p.folder)) << p.folder;
        const auto& f = folders.at (p.folder);
        // The post-increment yields a zero-based position within the folder, counted in bank
        // order.
        const auto pos = positions[p.folder]++;
        // The index is clamped to the last listed version, which gives single-entry lists their
        // "every preset" meaning.
        const auto& version = f.versions[std::min<size_t> (static_cast<size_t> (pos), f.versions.size() - 1)];
        EXPECT_TRUE (textOf (p).contains ("pluginVersion=\"" + juce::String (version) + "\"")) << p.name;

        const auto params = paramsOf (p, store);
        EXPECT_EQ (params.getChild (1)["id"].toString(), "inOut") << p.name; // order B
        EXPECT_EQ (valueText (params, "inOut"), "1.0");
        ++sizes[p.folder];
        mods[p.folder] += valueText (params, "mode") == "1.0" ? 1 : 0;

        // Converting the value to double parses the stored text, so the extremes below are exactly
        // the parsed values.
        const double drive = params.getChildWithProperty ("id", "drive")["value"];
        const double mix = params.getChildWithProperty ("id", "mix")["value"];
        const double out = params.getChildWithProperty ("id", "output")["value"];
        minDrive = std::min (minDrive, drive); maxDrive = std::max (maxDrive, drive);
        minMix = std::min (minMix, mix); maxMix = std::max (maxMix, mix);
        minOut = std::min (minOut, out); maxOut = std::max (maxOut, out);
        if (p.folder == "Artist 8")
        {
            // Every preset in this folder stores this same tiny nonzero output text rather than
            // "0.0".
            EXPECT_EQ (valueText (params, "output"), "1.788139343261719e-7") << p.name;
        }
    }
    for (const auto& [title, f] : folders)
    {
        EXPECT_EQ (sizes[title], f.size) << title;
        EXPECT_EQ (mods[title], f.mods) << title;
    }
    // Exact equality holds because each extreme is one of the parsed values, not a computed one.
    EXPECT_EQ (minDrive, 0.0);
    EXPECT_EQ (maxDrive, 1.0);
    EXPECT_EQ (minMix, 0.08483537286520004);
    EXPECT_EQ (maxMix, 1.0);
    EXPECT_EQ (minOut, -4.799999713897705);
    EXPECT_EQ (maxOut, 1.800000190734863);

    struct Row { const char* folder; const char* name; const char* drive; const char* mix; const char* mode; const char* output; };
    // Single presets looked up by folder and name, covering both mode values and the output
    // extremes found above.
    const Row rows[] = {
        { "Artist 1", "Nylon Thicken", "1.0", "0.7657142877578735", "1.0", "-4.799999713897705" },
        { "Artist 2", "Mixbus Starts Here!", "0.0", "0.2771428525447845", "1.0", "1.788139343261719e-7" },
        { "Artist 5", "Bass - DI booster", "1.0", "1.0", "0.0", "1.800000190734863" },
        { "Artist 5", "Vocals - Perkele!!!", "0.9935547113418579", "1.0", "0.0", "1.788139343261719e-7" },
        { "Artist 8", "Master Sheen", "0.1820506900548935", "0.08483537286520004", "0.0", "1.788139343261719e-7" },
    };
    for (const auto& r : rows)
    {
        auto it = std::find_if (bank.begin(), bank.end(), [&] (const EmbeddedPreset& p) { return p.folder == r.folder && p.name == r.name; });
        ASSERT_NE (it, bank.end()) << r.name;
        const auto params = paramsOf (*it, store);
        EXPECT_EQ (valueText (params, "drive"), r.drive) << r.name;
        EXPECT_EQ (valueText (params, "mix"), r.mix) << r.name;
        EXPECT_EQ (valueText (params, "mode"), r.mode) << r.name;
        EXPECT_EQ (valueText (params, "output"), r.output) << r.name;
    }
}

//==============================================================================
// Library

TEST_F (LibraryFixture, ListsTheBuiltInsInBankOrder)
{
    // 20 factory presets plus 77 artist presets give 97 entries; no user presets exist yet.
    addProductBanks();
    const auto list = library.scan();
    ASSERT_EQ (list.size(), 97u);
    EXPECT_TRUE (warnings.isEmpty());

    // A path is the bank title, then any folder, then the name. The section is the path without
    // the name.
    EXPECT_EQ (list[0].path, "Factory Presets/Perfect Ririv");
    EXPECT_EQ (list[4].path, "Factory Presets/Rap Ririv$$");
    EXPECT_EQ (list[4].name, "Rap Ririv$$");
    EXPECT_EQ (list[9].path, "Factory Presets/Choirs");
    EXPECT_EQ (list[9].section, "Factory Presets");
    EXPECT_EQ (list[10].path, "Factory Presets/Instrument/Acoustic Beauty");
    EXPECT_EQ (list[10].section, "Factory Presets/Instrument");
    EXPECT_EQ (list[20].path, "Artist Presets/Artist 1/BIG Ac Gtr");
    // A name containing "/" is kept whole in the path. The path therefore cannot be split at
    // slashes to recover the name or the section.
    EXPECT_EQ (list[96].path, "Artist Presets/Artist 9/They/them Scream");
    EXPECT_EQ (list[93].name, "He/him Ririv");
    // Built-in entries never point at a file on disk.
    for (const auto& info : list)
    {
        EXPECT_EQ (info.kind, PresetId::factory);
        EXPECT_EQ (info.file, juce::File());
    }

    // Lookup matches the whole path, slash-containing name included. It fails for the user kind,
    // and it fails for a path that differs only in letter case.
    const auto found = library.findEmbedded ({ PresetId::factory, "Artist Presets/Artist 9/He/him Ririv" });
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->name, "He/him Ririv");
    EXPECT_FALSE (library.findEmbedded ({ PresetId::user, "Factory Presets/Choirs" }).has_value());
    EXPECT_FALSE (library.findEmbedded ({ PresetId::factory, "factory presets/choirs" }).has_value());
}

TEST_F (LibraryFixture, UserPresetsFollowInNaturalCaseInsensitiveOrder)
{
    addProductBanks();
    // Six files are touched but only five count: "notes.txt" lacks the extension, while
    // "X.ZORPRESET" is matched regardless of letter case.
    touch ("Take 10.zorpreset");
    touch ("take 2.zorpreset");
    touch ("X.ZORPRESET");
    touch ("notes.txt");
    touch ("B/Inner.zorpreset");
    touch ("a/A" + juce::String::fromUTF8 ("\xea\x9e\x89") + "B.zorpreset");

    const auto list = library.scan();
    ASSERT_EQ (list.size(), 97u + 5u);
    const auto* user = &list[97];
    // Numeric runs compare by value and case is ignored, so "take 2" comes before "Take 10". Root
    // files come before subfolders, so "X" precedes "a/…", and folders sort case-insensitively,
    // "a" before "B".
    EXPECT_EQ (user[0].path, "take 2");
    EXPECT_EQ (user[1].path, "Take 10");
    EXPECT_EQ (user[2].path, "X");
    // The entry keeps the file's real name, extension case included.
    EXPECT_EQ (user[2].file.getFileName(), "X.ZORPRESET");
    EXPECT_EQ (user[3].path, "a/A" + juce::String::fromUTF8 ("\xea\x9e\x89") + "B");
    // The path keeps the character used in the file name, while the display name shows it as a
    // colon.
    EXPECT_EQ (user[3].name, "A:B");
    EXPECT_EQ (user[3].section, "a");
    EXPECT_EQ (user[4].path, "B/Inner");
    EXPECT_EQ (user[4].section, "B");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (user[i].kind, PresetId::user);
    // Presets at the root of the user folder have an empty section.
    EXPECT_EQ (user[0].section, "");
}

TEST_F (LibraryFixture, DeepFoldersAreSkippedWithAWarning)
{
    juce::String path;
    // Builds nine nested folders L1 to L9, each holding one preset, so P9 sits one level deeper
    // than allowed.
    for (int level = 1; level <= 9; ++level)
    {
        path << "L" << level << "/";
        touch (path + "P" + juce::String (level) + ".zorpreset");
    }

    const auto list = library.scan();
    // P1 to P8 are listed and P9 is dropped; the single warning is issued once, not once per
    // skipped file.
    ASSERT_EQ (list.size(), 8u);
    EXPECT_EQ (list.back().name, "P8");
    EXPECT_EQ (warnings, juce::StringArray ("preset folder deeper than 8 levels; skipped"));
}

TEST_F (LibraryFixture, MoreThanTenThousandUserPresetsAreTruncated)
{
    const auto dir = store.userPresetsDir();
    dir.getChildFile ("A").createDirectory();
    // Each temporary ofstream creates an empty file and closes it at the end of the statement.
    for (int i = 0; i < 10001; ++i)
        std::ofstream (dir.getChildFile ("A/p" + juce::String (i) + ".zorpreset").getFullPathName().toStdString());
    touch ("A/Sub/skipped.zorpreset");
    touch ("B/late.zorpreset");

    const auto list = library.scan();
    // In natural order p10000 sorts after p9999, so p10000 is the preset that falls past the limit
    // of 10000.
    EXPECT_EQ (list.size(), 10000u);
    EXPECT_EQ (list.back().name, "p9999");
    // The full folder stops with its sub-folders; every later folder stops at its first file.
    EXPECT_EQ (warnings.size(), 2);
    // The second warning comes from the later folder B, while A's subfolder is skipped along with
    // the rest of A.
    EXPECT_EQ (warnings[0], "more than 10000 presets; list truncated");
}

TEST_F (LibraryFixture, SectionsOfTheBanks)
{
    // Two banks share the title "Empty Shown": the first is empty and the second has presets. The
    // hidden empty bank yields no section.
    library.addEmbeddedBank ("Empty Shown", {}, EmptyBank::show);
    library.addEmbeddedBank ("Empty Hidden", {}, EmptyBank::hide);
    library.addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), EmptyBank::hide);
    library.addEmbeddedBank ("Empty Shown", zor_factory::factoryPresets(), EmptyBank::hide);

    const auto sections = library.sections();
    // Two sections: duplicate titles merge into the position of the first, and "Empty Hidden" is
    // dropped.
    ASSERT_EQ (sections.size(), 2u);
    EXPECT_EQ (sections[0].title, "Empty Shown");
    EXPECT_FALSE (sections[0].empty); // merged with a later bank of the same title that has presets
    EXPECT_EQ (sections[1].title, "Factory Presets");

    // A second library over the same store shows that a shown empty bank alone still yields a
    // section, flagged empty.
    PresetLibrary other (store);
    other.addEmbeddedBank ("Artist Presets", {}, EmptyBank::show);
    ASSERT_EQ (other.sections().size(), 1u);
    EXPECT_TRUE (other.sections()[0].empty);
}
