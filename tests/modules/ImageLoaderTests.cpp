/*
 * Tests the asset loaders that serve images, text and raw bytes from a packed asset source, a
 * directory on disk and compiled binary resources. It also covers the shared image decode pool and
 * the TypedAssets getters. FramePack builds an in-memory pack of numbered PNG frames whose widths
 * identify each frame. Two text entries are added to every pack, one valid UTF-8 and one not. Most
 * checks compare frame widths, which shows both which frames a sequence load returned and in what
 * order.
 */
#include "TestSupport.h"

#include "gantrix_packedassets/DefaultSource.h"
#include "gantrix_packedassets/PackFormat.h"
#include "gantrix_packedassets/TypedAssets.h"
#include "kd_binary_asset_utilities/BinaryAssetLoader.h"
#include "kd_ui_loader/BinaryAssetImageLoader.h"
#include "kd_ui_loader/FileAssetImageLoader.h"
#include "kd_ui_loader/ImageDecodePool.h"
#include "kd_ui_loader/PackedAssetImageLoader.h"

#include <gtest/gtest.h>

using namespace KeldaneDigital::UILoading;
using namespace gx::packedassets;

namespace
{
const AesKey kKey {};

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& b)
{
    const auto* p = static_cast<const uint8_t*> (b.getData());
    return { p, p + b.getSize() };
}

/** A pack of frames "<prefix>N.png" whose width is 10 + N, so each frame is recognisable. */
struct FramePack
{
    FramePack (const juce::String& prefix, int count, std::initializer_list<int> missing = {})
    {
        // Frames listed in missing are left out of the pack, which leaves gaps in the numbering
        // for the sequence tests.
        for (int i = 0; i < count; ++i)
            if (std::find (missing.begin(), missing.end(), i) == missing.end())
                entries.push_back ({ (prefix + juce::String (i) + ".png").toStdString(), bytesOf (zr_test::pngOf (10 + i, 4, juce::Colours::red)) });
        entries.push_back ({ "layout.xml", { 'h', 0xC3, 0xA9, '!' } });            // "hé!" in UTF-8
        // 0xFF can never appear in valid UTF-8, so this entry tests how invalid text is decoded.
        entries.push_back ({ "broken.xml", { 'a', 0xFF, 'b' } });
        file = pack (entries, kKey);
        source = createSourceFromSpan (file, kKey);
    }

    std::vector<InputEntry> entries;
    std::vector<uint8_t> file;
    SourcePtr source;
};

std::vector<int> widths (const juce::OwnedArray<juce::Image>& images)
{
    std::vector<int> w;
    for (auto* i : images)
        w.push_back (i->getWidth());
    return w;
}
} // namespace

TEST (PackedAssetImageLoader, SequentialAndParallelDecodeGiveTheSameFramesInOrder)
{
    FramePack pack ("seqpar_", 12);
    PackedAssetImageLoader loader (pack.source);

    const auto ten = loader.loadImageSequence ("seqpar_", 10, ".png");     // on the calling thread
    const auto eleven = loader.loadImageSequence ("seqpar_", 11, ".png");  // on the pool
    // Both paths must give frames in index order, with width 10 + N for frame N.
    EXPECT_EQ (widths (ten), (std::vector<int> { 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 }));
    EXPECT_EQ (widths (eleven), (std::vector<int> { 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 }));

    juce::Array<juce::String> parts { "3", "1" };
    // Named parts and explicit indices are returned in the order given, not sorted: "3", "1" gives
    // widths 13 and 11.
    EXPECT_EQ (widths (loader.loadImageSequence ("seqpar_", parts, ".png")), (std::vector<int> { 13, 11 }));
    juce::Array<int> indices { 2, 0 };
    EXPECT_EQ (widths (loader.loadImageSequence ("seqpar_", indices, ".png")), (std::vector<int> { 12, 10 }));
}

TEST (PackedAssetImageLoader, MissingFramesAreDroppedAndLaterOnesMoveDown)
{
    FramePack pack ("gap_", 14, { 2 });
    PackedAssetImageLoader loader (pack.source);

    const auto short4 = loader.loadImageSequence ("gap_", 4, ".png");
    // Asking for four frames with frame 2 absent yields frames 0, 1 and 3, that is widths 10, 11
    // and 13.
    ASSERT_EQ (short4.size(), 3);
    EXPECT_EQ (short4[2]->getWidth(), 13) << "the fourth frame now sits at index 2";

    EXPECT_EQ (loader.loadImageSequence ("gap_", 14, ".png").size(), 13) << "the parallel path drops it too";
    EXPECT_TRUE (loader.loadImageSequence ("gap_", 0, ".png").isEmpty());
    // Zero and negative counts both yield an empty array rather than an error.
    EXPECT_TRUE (loader.loadImageSequence ("gap_", -5, ".png").isEmpty());
}

TEST (PackedAssetImageLoader, NullSourceStillServesTheImageCache)
{
    FramePack pack ("cached_", 1);
    PackedAssetImageLoader withPack (pack.source);
    const auto first = withPack.loadImageByFilename ("cached_0.png");
    ASSERT_TRUE (first.isValid());

    PackedAssetImageLoader none (nullptr);
    EXPECT_TRUE (none.loadImageByFilename ("cached_0.png").isValid()) << "decoded images are shared through the cache";
    // A loader without a source can only return images already in the cache; text and byte lookups
    // have nothing to read from.
    EXPECT_FALSE (none.loadImageByFilename ("never_seen.png").isValid());
    EXPECT_TRUE (none.getStringFromAsset ("layout.xml").isEmpty());
    EXPECT_FALSE (none.fetchBytes ("layout.xml").has_value());
    EXPECT_FALSE (withPack.loadImageByFilename ("").isValid());
    // A name that exists but does not decode as an image still gives an invalid image.
    EXPECT_FALSE (withPack.loadImageByFilename ("layout.xml").isValid()) << "bytes that are no image";
}

TEST (PackedAssetImageLoader, TextAssetsAreUtf8)
{
    // A count of zero gives a pack that holds only the two text entries.
    FramePack pack ("text_", 0);
    PackedAssetImageLoader loader (pack.source);
    EXPECT_EQ (loader.getStringFromAsset ("layout.xml"), juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9!")));
    EXPECT_EQ (loader.getStringFromAsset ("missing.xml"), juce::String());
    EXPECT_EQ (loader.getStringFromAsset (""), juce::String());
    EXPECT_EQ (loader.getStringFromAsset ("broken.xml"),
               juce::String::fromUTF8 ("a\xff" "b", 3)) << "invalid UTF-8 is handled as the framework handles it";
}

TEST (ImageDecodePool, NestedBatchFromAPoolThreadDoesNotDeadlock)
{
    // Each of the four outer tasks submits a batch of three inner tasks from a pool thread and
    // waits on it. The test finishes only if these nested waits complete, and the total must be 4
    // × 3 = 12.
    std::atomic<int> ran { 0 };
    std::vector<std::function<void()>> outer;
    for (int i = 0; i < 4; ++i)
        outer.emplace_back ([&ran]
        {
            std::vector<std::function<void()>> inner;
            for (int k = 0; k < 3; ++k)
                inner.emplace_back ([&ran] { ++ran; });
            packedImageThreadPool().runAndWait (inner);
        });
    packedImageThreadPool().runAndWait (outer);
    EXPECT_EQ (ran.load(), 12);
}

TEST (FileAssetImageLoader, ReadsFilesUnderItsRootOnly)
{
    juce::TemporaryFile temp;
    // The temporary file's path is reused as a directory, so that the file created beside it lies
    // outside the loader's root.
    const auto root = temp.getFile();
    root.createDirectory();
    // Creating the file first also creates the art subdirectory, so the data can then be written
    // to it.
    root.getChildFile ("art/file_1.png").create();
    root.getChildFile ("art/file_1.png").replaceWithData (zr_test::pngOf (7, 3, juce::Colours::blue).getData(), zr_test::pngOf (7, 3, juce::Colours::blue).getSize());
    root.getChildFile ("art/metadata.xml").replaceWithText ("<UI/>");
    root.getSiblingFile ("outside.xml").replaceWithText ("secret");

    FileAssetImageLoader loader (root.getChildFile ("art"));
    EXPECT_EQ (loader.loadImageByFilename ("file_1.png").getWidth(), 7);
    // Only file_1.png exists among file_0 to file_2, so the sequence holds a single image.
    EXPECT_EQ (loader.loadImageSequence ("file_", 3, ".png").size(), 1);
    EXPECT_EQ (loader.getStringFromAsset ("metadata.xml"), "<UI/>");
    // A relative path that climbs out of the root to the sibling file must return nothing.
    EXPECT_TRUE (loader.getStringFromAsset ("../../" + root.getSiblingFile ("outside.xml").getFileName()).isEmpty());
    EXPECT_FALSE (loader.loadImageByFilename ("").isValid());
    root.getSiblingFile ("outside.xml").deleteFile();
    root.deleteRecursively();
}

TEST (BinaryAssetLoader, ResourceNamesAndLookups)
{
    using KeldaneDigital::BinaryAssetUtilities::BinaryAssetLoader;
    EXPECT_EQ (BinaryAssetLoader::getResourceName ("my file-2.png"), "my_file2_png");
    // Per these expectations, spaces and dots become underscores and hyphens are dropped.
    EXPECT_EQ (BinaryAssetLoader::getResourceName ("knob-1.png"), "knob1_png");

    static const juce::MemoryBlock png = zr_test::pngOf (5, 5, juce::Colours::green);
    static const char* names[] = { "strings_csv", "knob1_png", "empty_txt" };
    auto resource = [] (const char* name, int& size) -> const char*
    {
        size = 0;
        // The resource callback returns the size through its reference argument; empty_txt has
        // data but size zero, and unknown names return null.
        if (juce::String (name) == "strings_csv") { size = 6; return "a,b\nc\n"; }
        if (juce::String (name) == "knob1_png") { size = (int) png.getSize(); return static_cast<const char*> (png.getData()); }
        if (juce::String (name) == "empty_txt") { return ""; }
        return nullptr;
    };
    auto filename = [] (const char* name) -> const char*
    {
        if (juce::String (name) == "strings_csv") return "text/strings.csv";
        if (juce::String (name) == "knob1_png") return "art/knob-1.png";
        if (juce::String (name) == "empty_txt") return "text/empty.txt";
        return nullptr;
    };

    BinaryAssetImageLoader loader (names, 3, resource, filename);
    EXPECT_EQ (loader.getStringFromAsset ("strings.csv"), "a,b\nc\n");
    EXPECT_TRUE (loader.getStringFromAsset ("empty.txt").isEmpty());
    EXPECT_EQ (loader.loadImageByFilename ("knob-1.png").getWidth(), 5);
    EXPECT_EQ (loader.getResourceFilename ("nothing"), juce::String());

    juce::StringArray visited;
    loader.iterateResources ("text/", [&] (const char* r, const char*, int, const juce::String& f) { visited.add (juce::String (r) + "=" + f); });
    // Only names whose filename starts with text/ are visited, and empty_txt is skipped for having
    // size zero, so only strings_csv remains.
    EXPECT_EQ (visited, juce::StringArray ({ "strings_csv=text/strings.csv" })) << "empty resources are skipped";
}

TEST (BinaryAssetImageLoader, ParallelMissesAreLogged)
{
    static const char* names[] = { "x" };
    // Every lookup fails, so each requested frame is a miss.
    BinaryAssetImageLoader loader (names, 1, [] (const char*, int& size) -> const char* { size = 0; return nullptr; }, [] (const char*) -> const char* { return nullptr; });
    zr_test::LogCapture log;
    // As in the earlier sequence test, eleven frames take the pool path, which logs one line per
    // missing frame: missing_0 to missing_10.
    EXPECT_TRUE (loader.loadImageSequence ("missing_", 11, ".png").isEmpty());
    EXPECT_EQ (log.lines.size(), 11);
    EXPECT_TRUE (log.lines.contains ("Could not load missing_10.png"));

    zr_test::LogCapture quiet;
    loader.loadImageSequence ("missing_", 3, ".png");
    EXPECT_TRUE (quiet.lines.isEmpty()) << "the sequential path writes nothing";
}

TEST (TypedAssets, TypedGetters)
{
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>)";
    const auto file = pack ({ { "image.png", bytesOf (zr_test::pngOf (6, 4, juce::Colours::red)) },
                              { "icon.svg", std::vector<uint8_t> (svg.begin(), svg.end()) },
                              { "text.txt", { 'o', 'k' } } }, kKey);
    const PackedAssetSource source (file, kKey, true);
    const TypedAssets assets (source);

    EXPECT_EQ (assets.getString ("text.txt"), "ok");
    EXPECT_EQ (assets.getBlock ("text.txt").getSize(), 2u);
    EXPECT_TRUE (assets.getBlock ("missing").isEmpty());
    EXPECT_EQ (assets.getImage ("image.png").getWidth(), 6);
    // Bytes that are not an image give an invalid image rather than a null or an exception.
    EXPECT_FALSE (assets.getImage ("text.txt").isValid());
    EXPECT_NE (assets.getDrawable ("icon.svg"), nullptr);
    EXPECT_EQ (assets.getDrawable ("missing"), nullptr);
    EXPECT_EQ (assets.getTypeface ("missing"), nullptr);
}

TEST (TypedAssets, AudioIsDecodedWithItsRateOrEmpty)
{
    // A two-channel, 100-sample WAV at 48 kHz: left a ramp, right silence.
    juce::MemoryBlock wav;
    {
        juce::AudioBuffer<float> source (2, 100);
        source.clear();
        for (int i = 0; i < 100; ++i)
            source.setSample (0, i, (float) i / 128.0f);
        juce::WavAudioFormat format;
        // The writer takes ownership of the stream; leaving this scope destroys the writer, which
        // completes the WAV data in wav before it is packed.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (source, 0, 100);
    }
    const auto file = pack ({ { "click.wav", bytesOf (wav) },
                              { "text.txt", { 'o', 'k' } } }, kKey);
    const PackedAssetSource source (file, kKey, true);
    const TypedAssets assets (source);

    const auto sound = assets.getAudio ("click.wav");
    EXPECT_EQ (sound.sampleRate, 48000.0);
    ASSERT_EQ (sound.buffer.getNumChannels(), 2);
    ASSERT_EQ (sound.buffer.getNumSamples(), 100);
    // Sample 64 of the ramp is 64 / 128 = 0.5, compared within a few ulps after the 16-bit round
    // trip.
    EXPECT_FLOAT_EQ (sound.buffer.getSample (0, 64), 0.5f);
    EXPECT_EQ (sound.buffer.getSample (1, 64), 0.0f);

    // Both a missing name and bytes that are not audio give an empty buffer with sample rate 0.
    for (const char* name : { "missing", "text.txt" })
    {
        const auto none = assets.getAudio (name);
        EXPECT_EQ (none.buffer.getNumSamples(), 0) << name;
        EXPECT_EQ (none.sampleRate, 0.0) << name;
    }
}
