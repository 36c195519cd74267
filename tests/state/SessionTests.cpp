// The host session chunk: round trip, defaults, the off-thread read and refusals.

#include "TestSupport.h"
#include "ZorState.h"
#include "tests/support/BytesAtPageEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using statetest::slotTraits;

namespace
{
// Session scope, kept out of presets and undo, and sticky; perSlot alone decides whether each slot
// keeps its own value.
Traits stickyTraits (bool perSlot)
{
    return statetest::traits (FieldScope::Session, perSlot, false, false, true);
}

/** A state of type "ZOR" with the six parameters, a per-slot field, an instance-wide field,
    two sticky fields, one developer key and a "PRESETS" section. */
struct Instance
{
    // Registers the developer key and the PRESETS section, then attaches the processor. The
    // section writer stores sectionText as the "name" property, and the reader copies it into
    // sectionRead and counts calls, so a test can tell the written text from the reader's own.
    Instance()
    {
        state.registerDevValueName ("cpuGateDb");
        state.addSessionSection ("PRESETS",
                                 [this] (juce::ValueTree& t) { t.setProperty ("name", sectionText, nullptr); },
                                 [this] (const juce::ValueTree& t) { sectionRead = t.getProperty ("name").toString(); ++sectionReads; });
        proc.attachTo (state);
        // Each observer only counts its calls, so a test can check how many changes a read
        // announced.
        colour.onChange = [this] (int) { ++colourCalls; };
        width.onChange = [this] (int) { ++widthCalls; };
    }

    juce::MemoryBlock write()
    {
        juce::MemoryBlock chunk;
        state.writeSession (chunk);
        return chunk;
    }

    // The chunk size is narrowed to int because readSession takes an int length.
    bool read (const juce::MemoryBlock& chunk) { return state.readSession (chunk.getData(), (int) chunk.getSize()); }

    statetest::SixParameterProcessor proc;
    State state { "ZOR", 1, 2, UndoScope::PerSlot };
    // Per-slot, kept in presets, undoable, default 0: behaves like a parameter.
    Field<int> colour { state, "colour", 0, slotTraits() };
    // Empty traits: one instance-wide value, default 0.
    Field<int> width { state, "width", 0, {} };
    // The defaults 4 and 8 let the layout test see whether a sticky default was written into an
    // element.
    Field<int> stickyGlobal { state, "stickyGlobal", 4, stickyTraits (false) };
    Field<int> stickySlot { state, "stickySlot", 8, stickyTraits (true) };
    juce::String sectionText { "Warm Vocal" };
    juce::String sectionRead;
    int sectionReads = 0, colourCalls = 0, widthCalls = 0;
};

// Decodes a chunk written by writeSession into its tree so a test can inspect or alter it.
juce::ValueTree treeOf (const juce::MemoryBlock& chunk)
{
    return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
}

// Encodes an altered tree back into the same binary form, so hand-edited chunks reach readSession
// exactly as a host would pass them.
juce::MemoryBlock chunkOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Counts only SLOT_PARAMS children, because the && skips the increment for other types; slot 0 is
// therefore root child 3 in the written layout. Inside it, the first child holds the parameters
// and the one whose "id" matches is returned, or an invalid tree when nothing matches.
juce::ValueTree paramNode (juce::ValueTree root, int slot, const char* id)
{
    int ordinal = 0;
    for (auto child : root)
        if (child.hasType ("SLOT_PARAMS") && ordinal++ == slot)
            return child.getChild (0).getChildWithProperty ("id", id);
    return {};
}
} // namespace

TEST (SessionChunk, LayoutOfTheWrittenChunk)
{
    Instance a;
    const auto root = treeOf (a.write());
    ASSERT_TRUE (root.hasType ("ZOR_SESSION"));
    EXPECT_EQ ((int) root.getProperty ("schemaVersion"), 1);
    EXPECT_EQ ((int) root.getProperty ("activeSlot"), 0);
    EXPECT_EQ ((int) root.getProperty ("initialized"), 1);

    // One SLOT_FIELDS and one SLOT_PARAMS element per slot, two slots here, and the PRESETS
    // section last.
    const char* order[] = { "GLOBAL", "SLOT_FIELDS", "SLOT_FIELDS", "SLOT_PARAMS", "SLOT_PARAMS", "PRESETS" };
    ASSERT_EQ (root.getNumChildren(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (root.getChild (i).hasType (order[i])) << i;

    EXPECT_EQ ((int) root.getChild (0).getProperty ("stickyGlobal"), 4) << "sticky default written";
    EXPECT_EQ ((int) root.getChild (1).getProperty ("stickySlot"), 8);
    // Slot 1 was never visited, so it is uninitialized and its element carries no sticky value.
    EXPECT_FALSE (root.getChild (2).hasProperty ("stickySlot")) << "uninitialized slot gets no sticky default";
    EXPECT_EQ (root.getChild (3).getChild (0).getType().toString(), "PARAMS");
    EXPECT_EQ (root.getChild (3).getChild (0).getNumChildren(), 6);
}

// Slot 0 gets drive 0.8 and colour 3, slot 1 gets drive 0.2, mode 1 and colour 7, and width is set
// once for the whole instance. The chunk is written while slot 1 is active.
TEST (SessionChunk, RoundTripRestoresSlotsParametersSectionsAndActiveSlot)
{
    Instance a;
    a.proc.setPlain ("drive", 0.8f);
    a.colour.set (3, {});
    a.width.set (1100, {});
    a.state.setActiveSlot (1);
    a.proc.setPlain ("drive", 0.2f);
    a.proc.setPlain ("mode", 1.0f);
    a.colour.set (7, {});
    const auto chunk = a.write();

    Instance b;
    // B's own section text differs, so the "Warm Vocal" read back can only come from the chunk.
    b.sectionText = "other";
    ASSERT_TRUE (b.read (chunk));

    EXPECT_EQ (b.state.getActiveSlot(), 1);
    EXPECT_TRUE (b.state.isSlotInitialized (1));
    EXPECT_NEAR (b.proc.plain ("drive"), 0.2f, 1e-6);
    EXPECT_EQ (b.proc.plain ("mode"), 1.0f);
    EXPECT_EQ (b.colour.get(), 7);
    EXPECT_EQ (b.width.get(), 1100);
    EXPECT_EQ (b.sectionRead, "Warm Vocal");
    // Each observer fires exactly once even though both slots are restored: only the visible value
    // of the active slot is announced.
    EXPECT_EQ (b.colourCalls, 1);
    EXPECT_EQ (b.widthCalls, 1);

    // Switching back shows that the inactive slot's values were restored from the chunk too.
    b.state.setActiveSlot (0);
    EXPECT_NEAR (b.proc.plain ("drive"), 0.8f, 1e-6);
    EXPECT_EQ (b.proc.plain ("mode"), 0.0f);
    EXPECT_EQ (b.colour.get(), 3);

    // Reading the same chunk again changes nothing an observer could see.
    b.state.setActiveSlot (1);
    // The fields already hold the chunk's values, so a second read must fire no observer.
    const int before = b.colourCalls + b.widthCalls;
    ASSERT_TRUE (b.read (chunk));
    EXPECT_EQ (b.colourCalls + b.widthCalls, before);
}

// Each case edits activeSlot and initialized in a copy of a fresh chunk. Traced: 5 is clamped to
// the last slot, 1, and the active slot counts as initialized even though the value 1 leaves slot
// 1 out. -3, void, NaN and text that parses to zero all give slot 0, and 1e300 gives slot 1. A
// missing initialized property marks every slot initialized, but text that parses to zero marks
// slot 1 uninitialized.
TEST (SessionChunk, ActiveSlotAndInitializedDefaultsTable)
{
    Instance a;
    const auto written = treeOf (a.write());

    struct Case
    {
        juce::var activeSlot; // void: property removed
        juce::var initialized;
        int expectedSlot;
        bool bInitialized;
    };
    const Case cases[] = {
        { 5, 1, 1, true },          // beyond the last slot: the last; it becomes initialized
        { -3, 1, 0, false },        // negative: slot 0; B stays as the chunk says
        { juce::var(), 1, 0, false },
        { 0, juce::var(), 0, true }, // missing mask: every slot initialized
        { std::numeric_limits<double>::quiet_NaN(), 1, 0, false },
        { 1e300, 1, 1, true },
        // Text with an exponent longer than an int: infinity (as NaN, slot 0) and zero, never a wrapped exponent.
        { "1e4294967297", 1, 0, false },
        { "5e-4294967296", 1, 0, false },
        { 0, "3e-4294967296", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "case " << (&c - cases)); // toString of a NaN var is undefined in JUCE
        // A fresh copy keeps one case's edits from leaking into the next.
        auto tree = written.createCopy();
        for (auto [key, value] : { std::pair { "activeSlot", c.activeSlot }, std::pair { "initialized", c.initialized } })
        {
            if (value.isVoid())
                tree.removeProperty (key, nullptr);
            else
                tree.setProperty (key, value, nullptr);
        }

        Instance b;
        // None of these values makes the read fail; each is mapped to a slot instead.
        ASSERT_TRUE (b.read (chunkOf (tree)));
        EXPECT_EQ (b.state.getActiveSlot(), c.expectedSlot);
        EXPECT_EQ (b.state.isSlotInitialized (1), c.bInitialized);
    }
}

// The chunk marks only slot 0 initialized. When B first visits slot 1, that slot takes slot 0's
// colour 5 rather than the field default 0.
TEST (SessionChunk, UninitializedSlotInAChunkIsCopiedOnFirstVisit)
{
    Instance a;
    a.colour.set (5, {});
    const auto chunk = a.write(); // "initialized" 1

    Instance b;
    ASSERT_TRUE (b.read (chunk));
    EXPECT_FALSE (b.state.isSlotInitialized (1));
    b.state.setActiveSlot (1);
    EXPECT_EQ (b.colour.get(), 5);
}

TEST (SessionChunk, DeveloperKeysAreDroppedOnReadAndNeverWritten)
{
    Instance a;
    auto tree = treeOf (a.write());
    // The developer key is planted in GLOBAL and in slot 0's SLOT_FIELDS, root child 1.
    tree.getChildWithName ("GLOBAL").setProperty ("cpuGateDb", -3.0, nullptr);
    tree.getChild (1).setProperty ("cpuGateDb", -3.0, nullptr);

    Instance b;
    ASSERT_TRUE (b.read (chunkOf (tree)));
    const auto rewritten = treeOf (b.write());
    EXPECT_FALSE (rewritten.getChildWithName ("GLOBAL").hasProperty ("cpuGateDb"));
    EXPECT_FALSE (rewritten.getChild (1).hasProperty ("cpuGateDb"));
}

// The parameter values are edited by hand: NaN and infinity are skipped, so drive and mix keep B's
// earlier 0.3 and 0.4. Output 100 is clamped to the top of its -12..12 range, and mode's text ends
// at 0.
TEST (SessionChunk, NonFiniteParameterValuesAreSkippedAndOthersClamped)
{
    Instance a;
    auto tree = treeOf (a.write());
    paramNode (tree, 0, "drive").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    paramNode (tree, 0, "mix").setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
    paramNode (tree, 0, "output").setProperty ("value", 100.0, nullptr);
    paramNode (tree, 0, "mode").setProperty ("value", "not a number", nullptr);
    const auto chunk = chunkOf (tree);

    // Full read, on the message thread.
    Instance b;
    b.proc.setPlain ("drive", 0.3f);
    b.proc.setPlain ("mix", 0.4f);
    ASSERT_TRUE (b.read (chunk));
    EXPECT_NEAR (b.proc.plain ("drive"), 0.3f, 1e-6);
    EXPECT_NEAR (b.proc.plain ("mix"), 0.4f, 1e-6);
    EXPECT_NEAR (b.proc.plain ("output"), 12.0f, 1e-5);
    EXPECT_EQ (b.proc.plain ("mode"), 0.0f);

    // The immediate off-thread restore.
    Instance c;
    c.proc.setPlain ("drive", 0.3f);
    // restoreParamsFromSession applies the same skip and clamp to the parameters.
    ASSERT_TRUE (c.state.restoreParamsFromSession (chunk.getData(), (int) chunk.getSize()));
    EXPECT_NEAR (c.proc.plain ("drive"), 0.3f, 1e-6);
    EXPECT_NEAR (c.proc.plain ("output"), 12.0f, 1e-5);
}

// The parameter values are moved under a foreign type. Drive stays at its default 0.5 instead of
// taking the chunk's 0.9, and the parameters' own tree keeps its PARAMS type.
TEST (SessionChunk, ParameterTreeOfAnotherTypeIsIgnored)
{
    Instance a;
    a.proc.setPlain ("drive", 0.9f);
    auto tree = treeOf (a.write());
    auto foreign = juce::ValueTree ("SOMETHING");
    foreign.copyPropertiesAndChildrenFrom (tree.getChild (3).getChild (0), nullptr);
    tree.getChild (3).removeAllChildren (nullptr);
    tree.getChild (3).appendChild (foreign, nullptr); // the same values under a foreign type

    Instance b;
    ASSERT_TRUE (b.read (chunkOf (tree)));
    EXPECT_NEAR (b.proc.plain ("drive"), 0.5f, 1e-6);
    EXPECT_EQ (b.proc.parameters.copyState().getType().toString(), "PARAMS");
}

TEST (SessionChunk, UndoHistorySurvivesARead)
{
    Instance a;
    a.proc.setPlain ("drive", 0.9f);
    const auto chunk = a.write();

    Instance b;
    // One drag makes one undo entry before the read.
    b.proc.drag ("drive", 0.1f);
    ASSERT_TRUE (b.read (chunk));
    EXPECT_NEAR (b.proc.plain ("drive"), 0.9f, 1e-6);
    // The read adds no entry and clears none, and jumping to entry 0 brings back the 0.5 from
    // before the drag.
    ASSERT_EQ (b.state.undoCount(), 1);
    b.state.jumpTo (0);
    EXPECT_NEAR (b.proc.plain ("drive"), 0.5f, 1e-6);
}

TEST (SessionChunk, OffThreadReadIsAppliedOnTheCallingThread)
{
    Instance a;
    a.proc.setPlain ("drive", 0.2f);
    a.colour.set (4, {});
    a.width.set (900, {});
    a.state.setActiveSlot (1);
    a.proc.setPlain ("drive", 0.7f);
    const auto chunk = a.write();

    // Everything the read changes (parameters, observers, sections) happens on the host's
    // thread: nothing is left for JUCE's message thread to do beside the host's calls.
    struct HostProbe : juce::AudioProcessorListener
    {
        // Counts every parameter change the host is told of, and separately those reported on a
        // thread other than the host's.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++changes;
            if (std::this_thread::get_id() != hostId)
                ++elsewhere;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::thread::id hostId;
        std::atomic<int> changes { 0 }, elsewhere { 0 };
    } host;

    Instance b;
    b.proc.addListener (&host);
    bool accepted = false;
    std::thread hostThread ([&] {
        // Set on the host thread itself, before the read, so each callback of the read is compared
        // with that thread.
        host.hostId = std::this_thread::get_id();
        accepted = b.read (chunk);
    });
    hostThread.join();

    ASSERT_TRUE (accepted);
    EXPECT_EQ (b.state.getActiveSlot(), 1);
    EXPECT_EQ (b.width.get(), 900);
    EXPECT_EQ (b.sectionReads, 1);
    EXPECT_NEAR (b.proc.plain ("drive"), 0.7f, 1e-6);
    EXPECT_GE (host.changes.load(), 1);
    EXPECT_EQ (host.elsewhere.load(), 0);

    const int changes = host.changes.load();
    // Pumping the loop afterwards must add no change: nothing was posted to run later.
    statetest::pumpMessages (50);
    EXPECT_EQ (host.changes.load(), changes) << "nothing was posted to the message thread";
    // The inactive slot 0 was restored on the host thread as well.
    b.state.setActiveSlot (0);
    EXPECT_EQ (b.colour.get(), 4);
    EXPECT_NEAR (b.proc.plain ("drive"), 0.2f, 1e-6);
    b.proc.removeListener (&host);
}

TEST (SessionChunk, OffThreadReadLeavesNothingBehindForADestroyedState)
{
    Instance a;
    a.width.set (900, {});
    const auto chunk = a.write();

    // A shared counter that the reader lambda captures by value, so it stays valid if anything
    // runs the reader after the state is gone.
    auto sectionReads = std::make_shared<int> (0);
    {
        statetest::SixParameterProcessor proc;
        State state ("ZOR", 1, 2, UndoScope::PerSlot); // destroyed first, as in the processor
        state.addSessionSection ("PRESETS", {}, [sectionReads] (const juce::ValueTree&) { ++*sectionReads; });
        proc.attachTo (state);

        bool accepted = false;
        std::thread hostThread ([&] { accepted = state.readSession (chunk.getData(), (int) chunk.getSize()); });
        hostThread.join();
        ASSERT_TRUE (accepted);
        EXPECT_EQ (*sectionReads, 1);
    }

    // Once the state is destroyed, pumping the loop must not call the reader a second time.
    statetest::pumpMessages (50);
    EXPECT_EQ (*sectionReads, 1);
}

TEST (SessionChunk, OlderSchemaIsMigratedBeforeAnythingIsApplied)
{
    Instance a;
    a.proc.setPlain ("drive", 0.9f);
    auto tree = treeOf (a.write());
    // schemaVersion 0 is lower than the version 1 the writer stores, so the read must call the
    // migrator.
    tree.setProperty ("schemaVersion", 0, nullptr);
    const auto chunk = chunkOf (tree);

    Instance b;
    int migratedFrom = -1;
    // The migrator changes the tree it is handed. The width of 321 then being seen proves that the
    // fields were applied from the migrated tree, not before migration.
    b.state.sessionMigrator = [&] (int from, juce::ValueTree& session)
    {
        migratedFrom = from;
        session.getChildWithName ("GLOBAL").setProperty ("width", 321, nullptr);
    };

    bool accepted = false;
    std::thread hostThread ([&] { accepted = b.read (chunk); });
    hostThread.join();
    ASSERT_TRUE (accepted);
    EXPECT_EQ (migratedFrom, 0);
    EXPECT_EQ (b.width.get(), 321);
    EXPECT_NEAR (b.proc.plain ("drive"), 0.9f, 1e-6);
}

TEST (SessionChunk, BadChunksAreRefusedWithNothingChanged)
{
    Instance a;
    a.colour.set (3, {});
    const auto good = a.write();

    // Each entry is one kind of bad input; every one must be refused by both the full read and the
    // parameter-only restore.
    std::vector<std::pair<const char*, juce::MemoryBlock>> bad;
    bad.emplace_back ("empty", juce::MemoryBlock());
    bad.emplace_back ("text", juce::MemoryBlock ("hello world", 11));
    bad.emplace_back ("another product", chunkOf (juce::ValueTree ("XYZ_SESSION")));
    {
        juce::MemoryBlock garbage (4096);
        juce::Random rng (1234);
        rng.fillBitsRandomly (garbage.getData(), garbage.getSize());
        bad.emplace_back ("random bytes", garbage);
    }
    {
        // Root, then 100000 nested children: a recursive reader would run out of stack.
        juce::MemoryOutputStream out;
        // Hand-written tree bytes: the type name, the property count, then the child count,
        // followed by that many children.
        out.writeString ("ZOR_SESSION");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
        for (int i = 0; i < 100000; ++i)
        {
            out.writeString ("A");
            out.writeCompressedInt (0);
            out.writeCompressedInt (1);
        }
        bad.emplace_back ("deeply nested", out.getMemoryBlock());
    }
    {
        // The root claims INT_MAX children, but only the name of one follows.
        juce::MemoryOutputStream out;
        out.writeString ("ZOR_SESSION");
        out.writeCompressedInt (0);
        out.writeCompressedInt (std::numeric_limits<int>::max());
        out.writeString ("GLOBAL");
        bad.emplace_back ("huge child count", out.getMemoryBlock());
    }
    {
        // INT_MAX properties are claimed and only one is present, and its value claims INT_MAX
        // bytes while one byte follows.
        juce::MemoryOutputStream out;
        out.writeString ("ZOR_SESSION");
        out.writeCompressedInt (std::numeric_limits<int>::max());
        out.writeString ("p");
        out.writeCompressedInt (std::numeric_limits<int>::max()); // a value claiming 2 GB
        out.writeByte (5);
        bad.emplace_back ("huge property and value sizes", out.getMemoryBlock());
    }

    {
        // Values no chunk of ours holds: a binary value, a name twice in one element.
        auto tree = treeOf (good);
        tree.getChildWithName ("GLOBAL").setProperty ("width", juce::var (juce::MemoryBlock()), nullptr);
        bad.emplace_back ("binary field value", chunkOf (tree));

        // Two properties named "activeSlot", each five bytes: a kind byte and a four-byte int,
        // then zero children.
        juce::MemoryOutputStream out;
        out.writeString ("ZOR_SESSION");
        out.writeCompressedInt (2);
        for (int i = 0; i < 2; ++i)
        {
            out.writeString ("activeSlot");
            out.writeCompressedInt (5);
            out.writeByte (1);
            out.writeInt (i);
        }
        out.writeCompressedInt (0);
        bad.emplace_back ("a property twice", out.getMemoryBlock());
    }
    {
        // A string value whose payload is only its kind: no text, no terminator, nothing after.
        juce::MemoryOutputStream out;
        out.writeString ("ZOR_SESSION");
        out.writeCompressedInt (1);
        out.writeString ("p");
        out.writeCompressedInt (1);
        out.writeByte (5);
        bad.emplace_back ("an empty string value as the last bytes", out.getMemoryBlock());
    }

    // B's state is written before the bad reads and again after them, and the two chunks must
    // match byte for byte.
    Instance b;
    b.colour.set (9, {});
    b.proc.setPlain ("drive", 0.25f);
    juce::MemoryBlock before;
    b.state.writeSession (before);

    // Each chunk ends at the last readable byte: a look past it stops the test.
    for (const auto& [what, bytes] : bad)
    {
        SCOPED_TRACE (what);
        // The copy ends at the last readable byte, so any read past the given length stops the
        // test.
        const zr_test_support::BytesAtPageEnd chunk (bytes.getData(), bytes.getSize());
        EXPECT_FALSE (b.state.readSession (chunk.data(), (int) chunk.size()));
        EXPECT_FALSE (b.state.restoreParamsFromSession (chunk.data(), (int) chunk.size()));
    }

    // Every truncation of a good chunk is refused too.
    for (size_t n = 0; n < good.getSize(); ++n)
    {
        const zr_test_support::BytesAtPageEnd chunk (good.getData(), n);
        ASSERT_FALSE (b.state.readSession (chunk.data(), (int) n)) << n;
    }

    juce::MemoryBlock after;
    b.state.writeSession (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (b.colour.get(), 9);
}
