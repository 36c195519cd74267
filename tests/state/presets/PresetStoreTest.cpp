/*
 * Tests for PresetStore that cover its folder layout, the exact XML it writes and how that reads
 * back (also through the binary value-tree form), and how a failed write leaves an existing preset
 * untouched. They also check the read result codes and texts, the parser's refusal of crafted
 * input, and the name rules: cleaning, look-alike mapping, strict UTF-8 decoding and reserved
 * names. Further tests keep every path inside User Presets and check the PresetId text form.
 * StoreFixture gives each test a fresh temporary folder and a store rooted in it, so tests never
 * share files.
 */
#include "PresetStore.h"
#include "TempFolder.h"

#include "tests/support/BytesAtPageEnd.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>


using keldane::PresetReadResult;
using keldane::PresetStore;

namespace
{

// Members initialise in declaration order, so temp must stay above store: its folder has to exist
// before productSpec reads temp.dir, and store is destroyed before the folder is deleted.
struct StoreFixture : ::testing::Test
{
    TempFolder temp;
    PresetStore store { productSpec (temp.dir) };
    juce::File userDir() const { return store.userPresetsDir(); }
};

// Builds strings from explicit UTF-8 bytes so the non-ASCII look-alike characters compare exactly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

} // namespace

//==============================================================================
TEST_F (StoreFixture, ProductFolderIsUnderTheGivenBaseAndSpecValues)
{
    // The product folder is base/vendor/product from the spec, and the payload type is the short
    // name "ZOR" followed by "_PRESET".
    EXPECT_EQ (store.productDir(), temp.dir.getChildFile ("Keldane/Zorelle Ririv"));
    EXPECT_EQ (userDir(), temp.dir.getChildFile ("Keldane/Zorelle Ririv/User Presets"));
    EXPECT_EQ (store.payloadType().toString(), "ZOR_PRESET");
}

TEST_F (StoreFixture, WrittenDocumentHasTheExactShapeAndReadsBackEqual)
{
    juce::ValueTree payload ("ZOR_PRESET");
    payload.setProperty ("schemaVersion", 1, nullptr);
    payload.appendChild (juce::ValueTree ("FIELDS"), nullptr);
    juce::ValueTree params ("PARAMS");
    // Negative, fractional and whole values pin the number format: 1.0 is written as "1.0", not
    // "1".
    for (auto [id, value] : { std::pair { "drive", 0.25 }, { "mix", 1.0 }, { "output", -3.5 }, { "mode", 1.0 }, { "inOut", 1.0 } })
        params.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    payload.appendChild (params, nullptr);

    const auto file = userDir().getChildFile ("Shape.zorpreset");
    userDir().createDirectory();
    // The folder is created first, because write does not create missing folders (see the next
    // test); the empty third argument means no meta.
    ASSERT_TRUE (store.write (file, payload, {}).wasOk());

    // The wrapper root carries formatVersion, the short name as product and spec.version as
    // pluginVersion. Output uses two-space indentation, a blank line after the declaration and a
    // final newline.
    const char* expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "\n"
                           "<KELDANE_PRESET formatVersion=\"1\" product=\"ZOR\" pluginVersion=\"1.0.0\">\n"
                           "  <ZOR_PRESET schemaVersion=\"1\">\n"
                           "    <FIELDS/>\n"
                           "    <PARAMS>\n"
                           "      <PARAM id=\"drive\" value=\"0.25\"/>\n"
                           "      <PARAM id=\"mix\" value=\"1.0\"/>\n"
                           "      <PARAM id=\"output\" value=\"-3.5\"/>\n"
                           "      <PARAM id=\"mode\" value=\"1.0\"/>\n"
                           "      <PARAM id=\"inOut\" value=\"1.0\"/>\n"
                           "    </PARAMS>\n"
                           "  </ZOR_PRESET>\n"
                           "</KELDANE_PRESET>\n";
    EXPECT_EQ (file.loadFileAsString(), juce::String (expected));

    const auto back = store.read (file);
    ASSERT_EQ (back.code, PresetReadResult::ok);
    EXPECT_EQ (back.pluginVersion, "1.0.0");
    // No meta was passed to write, so none comes back.
    EXPECT_FALSE (back.meta.isValid());
    EXPECT_EQ (back.payload.getChildWithName ("PARAMS").getNumChildren(), 5);
    // Each read-back value is matched by id against the original, not by position.
    for (const auto& p : back.payload.getChildWithName ("PARAMS"))
        EXPECT_EQ (static_cast<double> (p["value"]),
                   static_cast<double> (params.getChildWithProperty ("id", p["id"])["value"]));

    // The same document in the binary value-tree form reads back equal too.
    juce::MemoryOutputStream binary;
    const auto text = file.loadFileAsString();
    // Parses the text and writes the resulting tree in JUCE's binary value-tree form.
    PresetStore::parse (text.toRawUTF8(), text.getNumBytesAsUTF8()).writeToStream (binary);
    // parse takes either form from raw bytes; validate applies the same checks that read does, but
    // to a tree already in memory.
    const auto fromBinary = store.validate (PresetStore::parse (binary.getData(), binary.getDataSize()));
    ASSERT_EQ (fromBinary.code, PresetReadResult::ok);
    EXPECT_TRUE (fromBinary.payload.isEquivalentTo (back.payload));

    // No temporary file is left beside the preset.
    EXPECT_EQ (userDir().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (StoreFixture, WriteFailuresNameTheProblemAndLeaveTheTargetAlone)
{
    // Two folder levels are missing; write creates neither and reports the parent path with the
    // system's error text.
    const auto missingFolder = temp.file ("nowhere/deeper/x.zorpreset");
    const auto r = store.write (missingFolder, juce::ValueTree ("ZOR_PRESET"), {});
    EXPECT_EQ (r.getErrorMessage(),
               "Couldn't create a file in " + missingFolder.getParentDirectory().getFullPathName() + ": No such file or directory");
    EXPECT_FALSE (missingFolder.exists());

    // The disk fills up part-way through saving over a preset: the save fails and the preset is
    // byte for byte what it was.
    const auto file = temp.write ("Keldane/Zorelle Ririv/User Presets/Lead.zorpreset", presetDocument());
    // Snapshots the exact bytes so any partial overwrite would show.
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    juce::ValueTree payload ("ZOR_PRESET");
    payload.appendChild (juce::ValueTree ("PARAMS"), nullptr);
    juce::Result written = juce::Result::ok();
    {
        // Writes inside this scope run out of space; the block closes before the checks below read
        // the file.
        zr_test_support::FullDisk disk (100);
        written = store.write (file, payload, {});
    }
    // This message names only the file, unlike the create failure above, which names the full
    // folder path.
    EXPECT_EQ (written.getErrorMessage(), "Couldn't write Lead.zorpreset: No space left on device");
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (store.read (file).code, PresetReadResult::ok);
    // Only the original preset remains, so the partly written file was removed after the failure.
    EXPECT_EQ (zr_test_support::FullDisk::filesIn (userDir()), juce::StringArray ("Lead.zorpreset"));
}

//==============================================================================
// Read codes and texts

TEST_F (StoreFixture, ReadCodesAndTexts)
{
    // The store's default byte limit: a file of exactly this size reads ok and one byte more gives
    // code 2.
    constexpr std::int64_t limit = 8388608;
    auto sized = [&] (const char* name, std::int64_t size) {
        // A valid document padded with trailing white space to the exact size.
        auto text = presetDocument();
        // The block is not zeroed, so it is filled with spaces before the document is copied over
        // its start; trailing white space after the root still parses.
        juce::MemoryBlock block (static_cast<size_t> (size), false);
        block.fillWith (' ');
        block.copyFrom (text.toRawUTF8(), 0, text.getNumBytesAsUTF8());
        return temp.writeBytes (name, block.getData(), block.getSize());
    };

    // A UTF-8 byte-order mark followed by white space must both be skipped before the XML
    // declaration.
    const unsigned char bom[] = { 0xEF, 0xBB, 0xBF };
    juce::MemoryBlock withBom (bom, 3);
    withBom.append (" \n", 2);
    withBom.append (presetDocument().toRawUTF8(), presetDocument().getNumBytesAsUTF8());

    juce::MemoryBlock binary;
    {
        juce::MemoryOutputStream out (binary, false);
        // A binary tree with a product and a payload but no version attributes must read ok.
        juce::ValueTree root ("KELDANE_PRESET", { { "product", "ZOR" } });
        root.appendChild (juce::ValueTree ("ZOR_PRESET"), nullptr);
        root.writeToStream (out);
    }
    juce::MemoryBlock binaryOtherRoot;
    {
        juce::MemoryOutputStream out (binaryOtherRoot, false);
        juce::ValueTree root ("SOMETHING_ELSE");
        root.appendChild (juce::ValueTree ("ZOR_PRESET"), nullptr);
        root.writeToStream (out);
    }

    // Codes: 0 ok, 1 missing or not a file, 2 too large, 3 not a valid preset, 4 another product.
    struct Case
    {
        const char* what;
        juce::File file;
        int code;
    };
    // Some cases are easy to get wrong: an empty product is accepted, the product check is
    // case-sensitive ("zor" gives 4), and a folder reads as missing.
    const Case cases[] = {
        { "missing file", temp.file ("absent.zorpreset"), 1 },
        { "exactly the limit", sized ("limit.zorpreset", limit), 0 },
        { "one byte over the limit", sized ("over.zorpreset", limit + 1), 2 },
        { "white space only", temp.write ("blank.zorpreset", "  \n\t \n"), 3 },
        { "empty file", temp.write ("empty.zorpreset", ""), 3 },
        { "wrong root", temp.write ("root.zorpreset", "<OTHER product=\"ZOR\"><ZOR_PRESET/></OTHER>"), 3 },
        { "no payload", temp.write ("nopay.zorpreset", "<KELDANE_PRESET product=\"ZOR\"><FIELDS/></KELDANE_PRESET>"), 3 },
        { "another product", temp.write ("other.zorpreset", presetDocument ("XYZ")), 4 },
        { "product in other letter case", temp.write ("case.zorpreset", presetDocument ("zor")), 4 },
        { "empty product", temp.write ("noprod.zorpreset", presetDocument ("")), 0 },
        { "no versions at all", temp.write ("bare.zorpreset", "<KELDANE_PRESET><ZOR_PRESET/></KELDANE_PRESET>"), 0 },
        { "byte-order mark", temp.writeBytes ("bom.zorpreset", withBom.getData(), withBom.getSize()), 0 },
        { "binary form", temp.writeBytes ("bin.zorpreset", binary.getData(), binary.getSize()), 0 },
        { "binary form of another root", temp.writeBytes ("binother.zorpreset", binaryOtherRoot.getData(), binaryOtherRoot.getSize()), 3 },
        { "malformed xml", temp.write ("broken.zorpreset", "<KELDANE_PRESET><ZOR_PRESET>"), 3 },
        { "a folder", temp.file ("folder.zorpreset"), 1 },
    };
    // temp.file only names a path, so the folder is made here, before the reads below.
    temp.file ("folder.zorpreset").createDirectory();

    for (const auto& c : cases)
    {
        const auto result = store.read (c.file);
        EXPECT_EQ (result.code, c.code) << c.what;
        // The payload must be valid exactly when the code is 0 and invalid for every failure.
        EXPECT_EQ (result.payload.isValid(), c.code == 0) << c.what;
    }

    // An unknown code such as 9 falls back to the generic invalid-preset text.
    const std::pair<int, const char*> texts[] = {
        { 1, "The preset file no longer exists." },
        { 2, "The file is too large to be a preset." },
        { 3, "The file is not a valid preset." },
        { 4, "That preset belongs to another plugin." },
        { 9, "The file is not a valid preset." },
    };
    for (auto [code, text] : texts)
        EXPECT_EQ (PresetReadResult::textFor (code), text) << code;
}

TEST_F (StoreFixture, ASmallerByteLimitRefusesLargerFiles)
{
    auto spec = productSpec (temp.dir);
    // A spec's maxBytes replaces the default limit; the small document is larger than 100 bytes,
    // so it gives code 2.
    spec.maxBytes = 100;
    PresetStore small (spec);
    EXPECT_EQ (small.read (temp.write ("a.zorpreset", presetDocument())).code, 2);
}

TEST (PresetParse, CraftedInputIsRefused)
{
    // Each input ends at the last readable byte: a look past it stops the test.
    auto refused = [] (const std::string& bytes) {
        const zr_test_support::BytesAtPageEnd input (bytes.data(), bytes.size());
        // Refused means parse returned an invalid tree, not that it threw.
        return ! PresetStore::parse (input.data(), input.size()).isValid();
    };
    auto repeated = [] (std::string head, const std::string& unit, int times) {
        // Reserves once, because the units are appended up to 200000 times.
        head.reserve (head.size() + unit.size() * static_cast<size_t> (times));
        for (int i = 0; i < times; ++i)
            head += unit;
        return head;
    };

    // Deep nesting that would overflow the XML parser's stack.
    EXPECT_TRUE (refused (repeated ("<KELDANE_PRESET>", "<a>", 200000)));
    // The same nesting behind a stray character the parser would only recover from.
    EXPECT_TRUE (refused (repeated ("<KELDANE_PRESET><x \"", "<b>", 200000)));
    // An attribute followed by a stray '!' before the deep nesting.
    EXPECT_TRUE (refused (repeated ("<KELDANE_PRESET><x y=\"1\" ! ", "<b>", 200000)));
    // An unknown entity, which the parser would read as markup up to the next ';'.
    EXPECT_TRUE (refused (repeated ("<KELDANE_PRESET>&</KELDANE_PRESET>;", "<b>", 200000)));
    // Entities declared in a document type.
    EXPECT_TRUE (refused ("<!DOCTYPE x [<!ENTITY a \"<b><b><b>\">]><KELDANE_PRESET>&a;</KELDANE_PRESET>"));
    // Complete documents: the limit counts the root; one level more is refused.
    auto nested = [&] (int levels) {
        // For levels 3 this gives <KELDANE_PRESET><a><a><ZOR_PRESET/></a></a></KELDANE_PRESET>, a
        // well-formed document with the payload at the bottom.
        return repeated (repeated ("<KELDANE_PRESET>", "<a>", levels - 1) + "<ZOR_PRESET/>", "</a>", levels - 1) + "</KELDANE_PRESET>";
    };
    // The two checks pin the exact boundary at kMaxDepth.
    EXPECT_FALSE (refused (nested (PresetStore::kMaxDepth)));
    EXPECT_TRUE (refused (nested (PresetStore::kMaxDepth + 1)));

    // Binary streams: a count far beyond the bytes, deep nesting, another root type.
    const std::string magic ("KELDANE_PRESET\0", 15);
    // Each binary stream starts with the root type name and its terminator, as a value tree
    // written to a stream does.
    EXPECT_TRUE (refused (magic + std::string ("\0\4\xff\xff\xff\x7f", 6)));
    EXPECT_TRUE (refused (repeated (magic + std::string ("\0\1", 2), std::string ("a\0\0\1", 4), 100000)));
    EXPECT_TRUE (refused (std::string ("X\0\0\0", 4)));
    // The name extends the expected root type by one letter, so matching a prefix is not enough.
    EXPECT_TRUE (refused (std::string ("KELDANE_PRESETS\0\0\0", 18)));
    // A downloaded preset whose last property is a string value with no text and no terminator.
    EXPECT_TRUE (refused (magic + std::string ("\1\1uot\0\1\1\5", 9)));
}

TEST (PresetParse, PlainDocumentsStillParse)
{
    // These forms must survive the hardening: a processing instruction, comments and CDATA with
    // '<' or '>' inside, single quotes, '>' inside an attribute, and spaces around '='.
    const char* cases[] = {
        "<?pi <d> ?><KELDANE_PRESET a='1' b = \"x>y\"><!-- <c> --><ZOR_PRESET/><![CDATA[<e>]]></KELDANE_PRESET>",
        "<?xml version=\"1.0\"?>\n<!-- lead -->\n<KELDANE_PRESET\n  product=\"ZOR\"><ZOR_PRESET></ZOR_PRESET></KELDANE_PRESET>\n",
    };
    for (auto* text : cases)
    {
        const auto tree = PresetStore::parse (text, std::strlen (text));
        EXPECT_TRUE (tree.hasType ("KELDANE_PRESET")) << text;
        EXPECT_TRUE (tree.getChildWithName ("ZOR_PRESET").isValid()) << text;
    }
}

//==============================================================================
// Names

TEST (PresetNames, CleanName)
{
    // Spaces and dots are trimmed from both ends, even when mixed (" x . . " gives "x"); inner
    // dots stay, so "..a.b.." gives "a.b".
    const std::pair<const char*, const char*> cases[] = {
        { "  . hidden. ", "hidden" },
        { "...", "" },
        { "Lead Vox", "Lead Vox" },
        { "..a.b..", "a.b" },
        { " x . . ", "x" },
    };
    for (auto [in, out] : cases)
        EXPECT_EQ (PresetStore::cleanName (in), out) << in;
}

TEST (PresetNames, LookAlikesBothWays)
{
    const auto slash = utf8 ("\xe2\x88\x95");      // U+2215
    const auto colon = utf8 ("\xea\x9e\x89");      // U+A789
    const auto all = utf8 ("a\xe2\x88\x95" "b\xe2\xa7\xb5" "c\xea\x9e\x89" "d\xe2\x88\x97" "e\xef\xbc\x9f" "f\xca\xba" "g\xcb\x82" "h\xcb\x83" "i\xe2\x88\xa3" "j");

    // Each of the nine characters that file names can't hold maps to its own look-alike, and
    // toDisplayName with false maps each one back.
    EXPECT_EQ (PresetStore::toFileName ("a/b\\c:d*e?f\"g<h>i|j"), all);
    EXPECT_EQ (PresetStore::toDisplayName (all, false), "a/b\\c:d*e?f\"g<h>i|j");
    EXPECT_EQ (PresetStore::toFileName ("x:y/z"), "x" + colon + "y" + slash + "z");

    // Path mode: a colon becomes the look-alike of "/", and back to "/".
    EXPECT_EQ (PresetStore::portableName ("x:y", true), "x" + slash + "y");
    EXPECT_EQ (PresetStore::portableName ("x:y", false), "x" + colon + "y");
    // In path mode both look-alikes map back, and a plain ':' also becomes '/'; outside path mode
    // a plain ':' is left as it is.
    EXPECT_EQ (PresetStore::toDisplayName ("a" + colon + "b" + slash + "c:d", true), "a:b/c/d");
    EXPECT_EQ (PresetStore::toDisplayName ("c:d", false), "c:d");
}

TEST (PresetNames, StrictUtf8Decoding)
{
    struct Case { std::vector<unsigned char> bytes; std::vector<juce::juce_wchar> cps; };
    // Each invalid sequence becomes a single U+FFFD and decoding goes on after it: in {0xC3, 'a'}
    // the 'a' is kept, and the three-byte overlong form yields one replacement.
    const Case cases[] = {
        { { 'a', 0xC3, 0xA9 }, { 'a', 0xE9 } },
        { { 0x80, 'a' }, { 0xFFFD, 'a' } },                 // stray continuation
        { { 0xC3, 'a' }, { 0xFFFD, 'a' } },                 // missing continuation
        { { 0xC0, 0xAF }, { 0xFFFD } },                     // overlong
        { { 0xE0, 0x80, 0xAF, 'x' }, { 0xFFFD, 'x' } },     // overlong, 3 bytes
        { { 0xF4, 0x90, 0x80, 0x80 }, { 0xFFFD } },         // beyond U+10FFFF
        { { 0xED, 0xA0, 0x80 }, { 0xD800 } },               // surrogate passes
        { { 0xF0, 0x9F, 0x8E, 0xB5 }, { 0x1F3B5 } },
    };
    for (const auto& c : cases)
    {
        const auto decoded = PresetStore::decodeUtf8 (reinterpret_cast<const char*> (c.bytes.data()), c.bytes.size());
        EXPECT_EQ (std::vector<juce::juce_wchar> (decoded.begin(), decoded.end()), c.cps);
    }
}

TEST_F (StoreFixture, CheckNameRules)
{
    // An empty message means the name is accepted. The reserved check takes the part before the
    // first dot with trailing spaces removed ("com1 .x" gives "com1"), and only COM or LPT
    // followed by a digit from 1 to 9 counts. "a/b:c" passes because those characters become
    // look-alikes, and U+0085 counts as a control character.
    const std::pair<juce::String, juce::String> cases[] = {
        { "  . hidden. ", "" },
        { "...", "Type a name with at least one letter or number." },
        { "   ", "Type a name with at least one letter or number." },
        { "a\tb", "Preset names can't contain control characters such as tabs or line breaks." },
        { utf8 ("a\xc2\x85" "b"), "Preset names can't contain control characters such as tabs or line breaks." },
        { "aux.final", "\"aux\" is a name Windows keeps for itself. Choose another name." },
        { "Con ", "\"Con\" is a name Windows keeps for itself. Choose another name." },
        { "LPT9", "\"LPT9\" is a name Windows keeps for itself. Choose another name." },
        { "com1 .x", "\"com1\" is a name Windows keeps for itself. Choose another name." },
        { "COM0", "" },
        { "LPT10", "" },
        { "Console", "" },
        { "a/b:c", "" },
    };
    for (const auto& [name, message] : cases)
    {
        const auto r = store.checkName (name, {});
        EXPECT_EQ (r.getErrorMessage(), message) << name;
    }
}

TEST_F (StoreFixture, NameLengthLimitCountsUtf8BytesOfTheFileName)
{
    // ".zorpreset" is 10 bytes; each look-alike of "/" is 3 bytes.
    const auto at = [] (int asciiCount, int slashCount) {
        // Each '/' becomes a three-byte look-alike in the file name, so the total is the number of
        // a's plus three per slash plus 10.
        return juce::String::repeatedString ("a", asciiCount) + juce::String::repeatedString ("/", slashCount);
    };
    // The limit is 255 bytes of the whole file name, extension included.
    EXPECT_TRUE (store.checkName (at (245, 0), {}).wasOk());                   // 255 bytes
    EXPECT_EQ (store.checkName (at (246, 0), {}).getErrorMessage(), "That name is too long. Choose a shorter one.");
    EXPECT_TRUE (store.checkName (at (242, 1), {}).wasOk());                   // 242 + 3 + 10 = 255
    EXPECT_FALSE (store.checkName (at (243, 1), {}).wasOk());                  // 256
}

TEST (PresetNames, ReservedNames)
{
    // Letter case doesn't matter, an extension or a trailing space still counts as reserved, and
    // an empty name is not reserved.
    const std::pair<const char*, bool> cases[] = {
        { "CON", true }, { "prn", true }, { "Aux", true }, { "nul.txt", true }, { "COM1", true }, { "lpt9", true },
        { "COM0", false }, { "LPT0", false }, { "COM10", false }, { "CONSOLE", false }, { "NUL ", true }, { "", false },
    };
    for (auto [name, reserved] : cases)
        EXPECT_EQ (PresetStore::isReservedName (name), reserved) << name;
}

TEST (PresetNames, SanitizeName)
{
    // Control characters are removed, the ends are trimmed, an empty result becomes "Preset", a
    // reserved name gets " Preset" appended, a colon becomes the slash look-alike, and an existing
    // look-alike is kept.
    const std::pair<juce::String, juce::String> cases[] = {
        { "  My\tPreset. ", "MyPreset" },
        { "", "Preset" },
        { "\t\n", "Preset" },
        { "nul", "nul Preset" },
        { "A:B", "A" + utf8 ("\xe2\x88\x95") + "B" },
        { utf8 ("x\xe2\x88\x95y"), "x" + utf8 ("\xe2\x88\x95") + "y" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (PresetStore::sanitizeName (in), out) << in;
}

TEST_F (StoreFixture, EveryPathStaysInsideUserPresets)
{
    // "." and ".." segments, empty segments and a leading '/' are dropped, '~' is kept as a
    // literal character, an empty result becomes "Preset", and the extension is appended.
    const std::pair<const char*, const char*> cases[] = {
        { "../x/./y", "x/y.zorpreset" },
        { "", "Preset.zorpreset" },
        { "../../x", "x.zorpreset" },
        { "../..", "Preset.zorpreset" },
        { "/etc/passwd", "etc/passwd.zorpreset" },
        { "a//b/", "a/b.zorpreset" },
        { "~/x", "~/x.zorpreset" },
        { "~root", "~root.zorpreset" },
        { "Vocals/Lead Shine", "Vocals/Lead Shine.zorpreset" },
    };
    for (auto [path, relative] : cases)
    {
        const auto file = store.fileForPath (path);
        EXPECT_TRUE (file.isAChildOf (userDir())) << path;
        EXPECT_EQ (file.getRelativePathFrom (userDir()), juce::String (relative)) << path;
    }

    // A preset id of the form "user:../../x" resolves the same way.
    const auto id = keldane::PresetId::fromString ("user:../../x");
    // fromString keeps "../../x" as the path; only fileForPath confines it.
    EXPECT_EQ (store.fileForPath (id.path), userDir().getChildFile ("x.zorpreset"));
}

TEST_F (StoreFixture, FileForNameAndPathForFile)
{
    // The name is trimmed of spaces and dots, its colon becomes the colon look-alike, and a folder
    // of "../.." collapses to the user folder itself.
    EXPECT_EQ (store.fileForName (" Lead: Shine. ", "Vocals"), userDir().getChildFile ("Vocals/Lead" + utf8 ("\xea\x9e\x89") + " Shine.zorpreset"));
    EXPECT_EQ (store.fileForName ("...", ""), userDir().getChildFile ("Preset.zorpreset"));
    EXPECT_EQ (store.fileForName ("x", "../.."), userDir().getChildFile ("x.zorpreset"));

    EXPECT_EQ (store.pathForFile (userDir().getChildFile ("Vocals/Lead Shine.zorpreset")), "Vocals/Lead Shine");
    // The extension is matched without regard to letter case; a file outside the user folder gives
    // an empty path.
    EXPECT_EQ (store.pathForFile (userDir().getChildFile ("Top.ZORPRESET")), "Top");
    EXPECT_EQ (store.pathForFile (temp.file ("elsewhere.zorpreset")), "");
}

TEST (PresetIds, TextForm)
{
    // Each case is text, kind (0 factory, 1 user), path, and the text that toString returns. With
    // no prefix or an unknown one the id is a user id, and an unknown prefix also leaves the path
    // empty.
    const std::tuple<const char*, int, const char*, const char*> cases[] = {
        { "factory:Factory Presets/Choirs", 0, "Factory Presets/Choirs", "factory:Factory Presets/Choirs" },
        { "user:Vocals/A:B", 1, "Vocals/A:B", "user:Vocals/A:B" },
        { "", 1, "", "user:" },
        { "preset:x", 1, "", "user:" },
        { "factory:", 0, "", "factory:" },
    };
    for (auto [text, kind, path, back] : cases)
    {
        const auto id = keldane::PresetId::fromString (text);
        EXPECT_EQ (id.kind, kind) << text;
        EXPECT_EQ (id.path, path) << text;
        EXPECT_EQ (id.toString(), back) << text;
    }
}
