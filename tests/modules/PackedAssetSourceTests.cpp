/*
 * Tests the encrypted pack writer and reader. It covers the CRC-32 function, round trips through
 * pack() and PackedAssetSource, headers and index records that are each broken in one field,
 * duplicate names, per-entry CRC checks, file-backed sources, and finding a pack beside or inside
 * a program bundle. RawPack builds packs field by field with the header, record layout and AES-CTR
 * enciphering the reader accepts, so each broken case differs from an intact pack by one edit.
 * Most tests build a source over a byte span and query it through getBytes, findEntry and
 * getNamedResource. The last tests go through the file and default-source factories instead.
 */
#include "gantrix_packedassets/AssetKey.h"
#include "gantrix_packedassets/Crc32.h"
#include "gantrix_packedassets/DefaultSource.h"
#include "gantrix_packedassets/PackFormat.h"
#include "gantrix_packedassets/PackedAssetSource.h"
#include "gantrix_packedassets/TypedAssets.h"
#include "tests/support/BytesAtPageEnd.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace gx::packedassets;

namespace
{
// Fixed key whose bytes follow a simple formula. The writer and the reader both use it in most
// tests here, so their packs agree.
const AesKey kKey = [] { AesKey k {}; for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t (0x40 + 3 * i); return k; }();

std::vector<uint8_t> bytesOf (const std::string& s) { return { s.begin(), s.end() }; }

// Deterministic, non-uniform bytes: 3, 10, 17 and so on, wrapping modulo 256. A misplaced or
// wrongly deciphered byte therefore shows up when the result is compared.
std::vector<uint8_t> patterned (size_t n)
{
    std::vector<uint8_t> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t (i * 7 + 3);
    return v;
}

/** A pack written record by record, so a test can state offsets, sizes and header
    fields the writer would never produce. Entry data is enciphered with nonce i. */
struct RawPack
{
    // One index record. crc is stored exactly as given, so a test can give a record a value that
    // disagrees with its blob.
    struct Record { std::string name; uint64_t offset, size; uint32_t crc; };

    std::vector<Record> records;
    std::vector<std::vector<uint8_t>> blobs;   // appended to the data region in order
    uint32_t version = 1, reserved = 0;
    // When left empty, the header gets the true record count and the enciphered index length. When
    // set, the value overrides that and describes an index the bytes do not match.
    std::optional<uint32_t> entryCount, indexSize;
    std::vector<uint8_t> indexTail;            // extra plaintext bytes after the records

    // Lays out a 20-byte header (magic, version, reserved, entry count, index size), then the
    // whole index enciphered with fmt::kIndexNonce, then each blob enciphered on its own. Each
    // record is a 16-bit name length, the name, three 64-bit fields and a 32-bit CRC: 30 bytes
    // plus the name.
    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> index;
        for (const auto& r : records)
        {
            fmt::writeU16 (index, (uint16_t) r.name.size());
            index.insert (index.end(), r.name.begin(), r.name.end());
            fmt::writeU64 (index, r.offset);
            fmt::writeU64 (index, r.size);
            // The size goes into both of the record's last two 64-bit fields.
            fmt::writeU64 (index, r.size);
            fmt::writeU32 (index, r.crc);
        }
        index.insert (index.end(), indexTail.begin(), indexTail.end());
        // The tail is enciphered together with the records, so the reader sees it as ordinary
        // bytes after them.
        aesCtrXcrypt (kKey, fmt::kIndexNonce, index);

        std::vector<uint8_t> data;
        for (size_t i = 0; i < blobs.size(); ++i)
        {
            auto b = blobs[i];
            // The nonce is the blob's position. The reader deciphers record i with nonce i, so
            // records must list the blobs in the same order.
            aesCtrXcrypt (kKey, i, b);
            data.insert (data.end(), b.begin(), b.end());
        }

        std::vector<uint8_t> file { 'K', 'D', 'P', 'K' };
        fmt::writeU32 (file, version);
        fmt::writeU32 (file, reserved);
        fmt::writeU32 (file, entryCount.value_or ((uint32_t) records.size()));
        fmt::writeU32 (file, indexSize.value_or ((uint32_t) index.size()));
        file.insert (file.end(), index.begin(), index.end());
        file.insert (file.end(), data.begin(), data.end());
        return file;
    }

    // Two records over a 10-byte data region: "a" at offset 0 with 6 bytes, and "b" at offset 6
    // with 4 bytes. Each carries its true CRC. The broken cases below are small edits of this
    // pack.
    static RawPack twoEntries()
    {
        RawPack p;
        p.blobs = { bytesOf ("alpha!"), bytesOf ("beta") };
        p.records = { { "a", 0, 6, crc32 (p.blobs[0]) }, { "b", 6, 4, crc32 (p.blobs[1]) } };
        return p;
    }
};
} // namespace

TEST (Crc32, MatchesZlib)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789". Empty input gives 0, the
    // value later stored for an empty entry.
    EXPECT_EQ (crc32 ({}), 0u);
    EXPECT_EQ (crc32 (bytesOf ("123456789")), 0xCBF43926u);
    EXPECT_EQ (crc32 (bytesOf ("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST (PackedAssetSource, RoundTripWithCrcChecks)
{
    // The entries cover a zero-length blob, sizes below, at and above one 16-byte block, and a
    // name with a slash and spaces. This exercises CTR counters and lengths that are not block
    // multiples.
    const std::vector<InputEntry> input {
        { "metadata.xml", bytesOf ("<UI width=\"2430\" height=\"950\"/>") },
        { "empty", {} },
        { "sixteen", patterned (16) },
        { "odd", patterned (1001) },
        { "nested/name with spaces.png", patterned (4096 + 5) },
    };
    const auto file = pack (input, kKey);
    ASSERT_FALSE (file.empty());

    const PackedAssetSource source (file, kKey, true);
    ASSERT_TRUE (source.isValid());
    EXPECT_EQ (source.getNumEntries(), input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto bytes = source.getBytes (input[i].name);
        ASSERT_TRUE (bytes.has_value()) << input[i].name;
        EXPECT_EQ (*bytes, input[i].data) << input[i].name;
        // An entry's index is its position in the input order.
        EXPECT_EQ (source.findEntry (input[i].name)->index, i);
    }
    EXPECT_EQ (source.findEntry ("empty")->crc32, 0u);
    EXPECT_FALSE (source.getBytes ("Metadata.xml").has_value()) << "names match byte for byte";
    EXPECT_FALSE (source.getBytes ("missing").has_value());
}

TEST (PackedAssetSource, WriterRefusesWhatTheFormatCannotHold)
{
    // The name length is stored in 16 bits. 65535 fits; 65536 makes pack() return an empty vector.
    EXPECT_TRUE (pack ({ { std::string (65536, 'n'), {} } }, kKey).empty());
    EXPECT_FALSE (pack ({ { std::string (65535, 'n'), {} } }, kKey).empty());
}

TEST (PackedAssetSource, BrokenPacksAreNotValid)
{
    // valid is what isValid() must report. Valid cases must also decipher "a" correctly; broken
    // cases must expose no names and no bytes.
    struct Case { const char* what; std::function<std::vector<uint8_t>()> make; bool valid; };
    // The header is 20 bytes, so 19 bytes cut it short. The data region is 10 bytes: offset 6 +
    // size 5 = 11 and offset 11 both pass its end. 6 + (2^64 − 3) wraps to 3. An index of 30 + 1 +
    // 20 bytes holds the whole first record and ends one byte into the second record's third
    // number. A 300-byte name cannot fit a 40-byte index.
    const Case cases[] = {
        { "intact", [] { return RawPack::twoEntries().build(); }, true },
        { "19 bytes", [] { auto f = RawPack::twoEntries().build(); f.resize (19); return f; }, false },
        { "empty file", [] { return std::vector<uint8_t>(); }, false },
        { "wrong magic", [] { auto f = RawPack::twoEntries().build(); f[3] = 'X'; return f; }, false },
        { "version 2", [] { auto p = RawPack::twoEntries(); p.version = 2; return p.build(); }, false },
        { "index longer than the file", [] { auto p = RawPack::twoEntries(); p.indexSize = 100000; return p.build(); }, false },
        { "index size near 2^32", [] { auto p = RawPack::twoEntries(); p.indexSize = 0xFFFFFFFFu; return p.build(); }, false },
        { "no records", [] { RawPack p; return p.build(); }, false },
        { "count larger than the records", [] { auto p = RawPack::twoEntries(); p.entryCount = 3; return p.build(); }, false },
        { "count near 2^32", [] { auto p = RawPack::twoEntries(); p.entryCount = 0xFFFFFFFFu; return p.build(); }, false },
        { "record cut inside its numbers", [] { auto p = RawPack::twoEntries(); p.indexSize = 30 + 1 + 20; return p.build(); }, false },
        { "offset + size past the data", [] { auto p = RawPack::twoEntries(); p.records[1].size = 5; return p.build(); }, false },
        { "offset past the data", [] { auto p = RawPack::twoEntries(); p.records[0].offset = 11; p.records[0].size = 0; return p.build(); }, false },
        { "size overflowing with offset", [] { auto p = RawPack::twoEntries(); p.records[1].size = ~uint64_t (0) - 2; return p.build(); }, false },
        { "huge name length", [] { auto p = RawPack::twoEntries(); p.records[0].name = std::string (300, 'x'); p.indexSize = 40; return p.build(); }, false },
        { "count smaller: later records ignored", [] { auto p = RawPack::twoEntries(); p.entryCount = 1; return p.build(); }, true },
        { "extra index bytes ignored", [] { auto p = RawPack::twoEntries(); p.indexTail = { 1, 2, 3, 4, 5 }; return p.build(); }, true },
        { "reserved ignored", [] { auto p = RawPack::twoEntries(); p.reserved = 77; return p.build(); }, true },
        { "written with another key", [] { auto f = pack ({ { "a", bytesOf ("x") } }, AesKey {}); return f; }, false },
    };

    for (const auto& c : cases)
    {
        const auto file = c.make();
        // The pack ends at the last readable byte, as a mapped file can: a look past it stops the test.
        const zr_test_support::BytesAtPageEnd mapped (file.data(), file.size());
        const PackedAssetSource source (std::span<const uint8_t> (mapped.data(), mapped.size()), kKey, true);
        EXPECT_EQ (source.isValid(), c.valid) << c.what;
        if (! c.valid)
        {
            // A rejected pack exposes neither entry data nor names, even when its first record was
            // whole.
            EXPECT_FALSE (source.getBytes ("a").has_value()) << c.what;
            EXPECT_TRUE (source.getNames().empty()) << c.what;
        }
        else
        {
            EXPECT_EQ (source.getBytes ("a"), bytesOf ("alpha!")) << c.what;
        }
    }
}

TEST (PackedAssetSource, FirstDuplicateNameWins)
{
    // Both "same" entries are stored, and lookup returns the first one.
    const auto file = pack ({ { "same", bytesOf ("first") }, { "same", bytesOf ("second") }, { "other", bytesOf ("o") } }, kKey);
    const PackedAssetSource source (file, kKey, true);
    ASSERT_TRUE (source.isValid());
    EXPECT_EQ (source.getBytes ("same"), bytesOf ("first"));
    EXPECT_EQ (source.getBytes ("other"), bytesOf ("o")) << "the later duplicate still keeps its position and nonce";
    EXPECT_EQ (source.findEntry ("other")->index, 2u);
}

TEST (PackedAssetSource, FlippedByteFailsOnlyThatEntryWithCrcOn)
{
    auto file = pack ({ { "a", patterned (50) }, { "b", patterned (60) } }, kKey);
    // In CTR mode a flipped ciphertext bit flips the same plaintext bit. "b" therefore deciphers
    // to data off by one bit, and only the CRC check can catch that.
    file.back() ^= 0x01;   // the last byte belongs to "b"

    const PackedAssetSource checked (file, kKey, true);
    EXPECT_TRUE (checked.getBytes ("a").has_value());
    EXPECT_FALSE (checked.getBytes ("b").has_value());

    // With CRC checks off, the altered bytes come back exactly as they decipher.
    const PackedAssetSource unchecked (file, kKey, false);
    ASSERT_TRUE (unchecked.getBytes ("b").has_value());
    EXPECT_NE (*unchecked.getBytes ("b"), patterned (60));
}

TEST (PackedAssetSource, NamedResourceKeepsItsCopyUntilTheNextCallForThatName)
{
    const auto file = pack ({ { "a", bytesOf ("hello") }, { "b", bytesOf ("bye") } }, kKey);
    const PackedAssetSource source (file, kKey, false);

    int size = -1;
    // The returned pointer refers to a copy the source keeps for that name. size receives its
    // length as an int.
    const char* a = source.getNamedResource ("a", size);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (std::string (a, (size_t) size), "hello");

    int sizeB = -1;
    source.getNamedResource ("b", sizeB);
    EXPECT_EQ (std::string (a, (size_t) size), "hello") << "another name leaves the first copy alone";

    size = 99;
    // size is preset to 99 to show that a miss also writes 0, besides returning nullptr.
    EXPECT_EQ (source.getNamedResource ("missing", size), nullptr);
    EXPECT_EQ (size, 0);
}

// An entry of 2 to 4 GiB once became a negative length, and the text was read on past the
// entry to the first zero byte. Such a size is refused before a byte is read.
TEST (TypedAssets, TextLongerThanAStringCanHoldIsRefused)
{
    // The length is passed explicitly, so no terminator is needed.
    const char bytes[] = { 'a', 'b', 'c' };    // no terminating zero
    EXPECT_EQ (gx::packedassets::textFromUtf8Bytes (bytes, sizeof (bytes)), "abc");
    // Both sizes are beyond int's range, and the buffer holds only three bytes. The call must
    // return empty text from the size alone.
    for (const auto size : { (size_t) std::numeric_limits<int>::max() + 1, (size_t) std::numeric_limits<uint32_t>::max() })
        EXPECT_TRUE (gx::packedassets::textFromUtf8Bytes (bytes, size).isEmpty()) << size;
}

TEST (PackedAssetSource, FileSourceOwnsItsMapping)
{
    juce::TemporaryFile temp;
    const auto file = pack ({ { "x", bytesOf ("mapped") } }, kKey);
    temp.getFile().replaceWithData (file.data(), file.size());

    // The returned source holds the mapping itself, so reads work without the test keeping
    // anything else open.
    auto source = createSourceFromFile (temp.getFile(), kKey);
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getBytes ("x"), bytesOf ("mapped"));

    EXPECT_EQ (createSourceFromFile (temp.getFile().getSiblingFile ("does-not-exist.pak"), kKey), nullptr);

    juce::TemporaryFile empty;
    empty.getFile().create();
    EXPECT_EQ (createSourceFromFile (empty.getFile(), kKey), nullptr) << "a file that maps to nothing";

    juce::TemporaryFile junk;
    junk.getFile().replaceWithText ("not a pack at all");
    // A non-empty file maps, so junk yields a source that reports invalid rather than nullptr.
    auto junkSource = createSourceFromFile (junk.getFile(), kKey);
    ASSERT_NE (junkSource, nullptr);
    EXPECT_FALSE (junkSource->isValid());
}

TEST (DefaultSource, BundleResourcesFirstThenBesideTheProgram)
{
    juce::TemporaryFile tempRoot;
    const auto root = tempRoot.getFile();
    const auto writePack = [] (const juce::File& f, const std::string& text)
    {
        f.getParentDirectory().createDirectory();
        const auto bytes = pack ({ { "who", bytesOf (text) } }, kKey);
        f.replaceWithData (bytes.data(), bytes.size());
    };
    // Three outcomes: "null" when there is no source, "invalid" when a source gives no "who"
    // entry, and otherwise the packed text.
    const auto who = [] (const SourcePtr& s) -> std::string
    {
        if (s == nullptr) return "null";
        auto b = s->getBytes ("who");
        return b ? std::string (b->begin(), b->end()) : "invalid";
    };

    // A library file inside a bundle's Contents/<arch> folder. The search tries Contents/Resources
    // first, then the folder beside the file.
    const auto program = root.getChildFile ("Zor.vst3/Contents/x86_64-linux/Zor.so");
    program.create();

    EXPECT_EQ (who (findPackBeside (program, kKey)), "null");

    writePack (program.getSiblingFile ("assets.pak"), "beside");
    EXPECT_EQ (who (findPackBeside (program, kKey)), "beside") << "missing in Resources: the one beside is used";

    const auto resources = root.getChildFile ("Zor.vst3/Contents/Resources/assets.pak");
    writePack (resources, "resources");
    EXPECT_EQ (who (findPackBeside (program, kKey)), "resources");

    // Overwritten with text, the Resources pack still exists. It is returned and is never replaced
    // by the valid pack beside.
    resources.replaceWithText ("garbage");
    EXPECT_EQ (who (findPackBeside (program, kKey)), "invalid") << "an invalid pack in Resources is final";

    const auto loose = root.getChildFile ("bin/tool");
    loose.create();
    root.getChildFile ("bin/Resources").createDirectory();
    // A Resources folder next to a program that is not inside a bundle is not searched.
    writePack (root.getChildFile ("bin/Resources/assets.pak"), "not-a-bundle");
    EXPECT_EQ (who (findPackBeside (loose, kKey)), "null") << "outside a bundle only the pack beside is tried";

    // A default File has no folder to search.
    EXPECT_EQ (findPackBeside (juce::File(), kKey), nullptr);
    root.deleteRecursively();
}

TEST (DefaultSource, OwnBinaryIsTheRealFileOfTheProgramOrLibrary)
{
    const auto self = gx_source_ownBinary();
    EXPECT_EQ (self, juce::File::getSpecialLocation (juce::File::currentExecutableFile))
        << "for the main program the answer comes from /proc/self/exe, not argv[0]";

    // An address inside a loaded shared object maps back to that object's file. dladdr's own
    // address points into a library the process has loaded.
    const auto libc = fileContainingAddress (reinterpret_cast<const void*> (&dladdr));
    EXPECT_TRUE (libc.existsAsFile());
    EXPECT_TRUE (libc.isAbsolutePath (libc.getFullPathName()));

    // nullptr lies in no mapped object, so the result is a default File.
    EXPECT_EQ (fileContainingAddress (nullptr), juce::File());
}

TEST (DefaultSource, ShippedPackBesideTheTestsLoadsWithTheCompiledKey)
{
    const auto source = createDefaultSource();
    // The factory caches its result, so both calls return the same pointer.
    EXPECT_EQ (source, createDefaultSource()) << "one source for the process";
    if (source == nullptr)
        GTEST_SKIP() << "no assets.pak beside this test program";
    EXPECT_TRUE (source->isValid());
    EXPECT_TRUE (source->getBytes ("metadata.xml").has_value());
}

TEST (PackedAssetSource, ReadsPacksFromAnIndependentWriter)
{
    // The fuzz seeds were written by a separate script (Python, zlib and openssl).
    const juce::File corpus (ZR_MODULES_FUZZ_CORPUS);
    // Key bytes 0, 1, 2 and so on, as the seeds were written with; this is not kKey.
    AesKey key {};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t (i);

    juce::MemoryBlock block;
    ASSERT_TRUE (corpus.getChildFile ("valid_two_entries.pak").loadFileAsData (block));
    const std::span<const uint8_t> bytes (static_cast<const uint8_t*> (block.getData()), block.getSize());
    const PackedAssetSource source (bytes, key, true);
    ASSERT_TRUE (source.isValid());
    EXPECT_EQ (source.getBytes ("metadata.xml"), bytesOf ("<UI width=\"2430\" height=\"950\"/>"));
    EXPECT_EQ (source.getBytes ("knob_0.png")->size(), 40u);

    ASSERT_TRUE (corpus.getChildFile ("crc_mismatch.pak").loadFileAsData (block));
    const PackedAssetSource broken ({ static_cast<const uint8_t*> (block.getData()), block.getSize() }, key, true);
    // A CRC mismatch is found per entry when it is read, not at parse time. The pack stays valid
    // and only "x" fails.
    EXPECT_TRUE (broken.isValid());
    EXPECT_FALSE (broken.getBytes ("x").has_value());
}
