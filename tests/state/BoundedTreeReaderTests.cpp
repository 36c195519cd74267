// The bounded value-tree reader.

#include "BoundedTreeReader.h"
#include "tests/support/BytesAtPageEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Serialises the tree with the framework's own writer, so every well-formed input below is exactly
// the format the framework produces rather than a hand-built copy of it.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Read with the input's last byte at the end of the readable memory, so that a look one
// byte past it stops the test, in a release build too.
juce::ValueTree readAtPageEnd (const void* data, std::size_t size, const keldane::TreeReadLimits& limits = {})
{
    // The copy in input lives only until this function returns, so the whole read has to finish
    // inside this call.
    const zr_test_support::BytesAtPageEnd input (data, size);
    return keldane::readTreeBounded (input.data(), input.size(), limits);
}

// Overload for serialised blocks; the default-constructed limits mean the reader runs with its own
// default bounds.
juce::ValueTree readAtPageEnd (const juce::MemoryBlock& bytes, const keldane::TreeReadLimits& limits = {})
{
    return readAtPageEnd (bytes.getData(), bytes.getSize(), limits);
}

// One tree that uses many value kinds at once: small and negative ints, an int64 above 32 bits (1
// << 40 = 1099511627776), a double, both bools, multi-byte text, an empty string, an array nested
// in an array, a three-level child chain and a sibling, so a single round trip passes through many
// branches of the reader.
juce::ValueTree sampleTree()
{
    juce::ValueTree root ("ROOT");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -7, nullptr);
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 0.125, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("Zorelle \xc3\xa9t\xc3\xa9"), nullptr);
    root.setProperty ("empty", juce::String(), nullptr);
    juce::Array<juce::var> list { 1, "two", 3.0, juce::Array<juce::var> { 4 } };
    root.setProperty ("list", list, nullptr);
    juce::ValueTree child ("CHILD");
    child.setProperty ("x", 1, nullptr);
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("SECOND"), nullptr);
    return root;
}
} // namespace

TEST (BoundedTreeReader, ReadsWhatTheFrameworkWrites)
{
    const auto tree = sampleTree();
    const auto bytes = bytesOf (tree);
    const auto back = readAtPageEnd (bytes);
    // ASSERT rather than EXPECT, because comparing an invalid tree would only add a second, less
    // useful failure.
    ASSERT_TRUE (back.isValid());
    EXPECT_TRUE (back.isEquivalentTo (tree)) << back.toXmlString();

    // Trailing bytes (a host's own trailer) are ignored.
    juce::MemoryBlock padded (bytes);
    // 15 is the literal's length without its terminating zero, so the trailer adds no null byte
    // after the tree.
    padded.append ("JUCEPrivateData", 15);
    // Read without page-end placement: with a trailer after it, the tree's last byte is not the
    // input's last byte anyway.
    EXPECT_TRUE (keldane::readTreeBounded (padded.getData(), padded.getSize()).isEquivalentTo (tree));
}

TEST (BoundedTreeReader, NonFiniteDoublesComeBackAsStored)
{
    juce::ValueTree t ("T");
    t.setProperty ("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
    t.setProperty ("inf", -std::numeric_limits<double>::infinity(), nullptr);
    const auto bytes = bytesOf (t);
    const auto back = keldane::readTreeBounded (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (back.isValid());
    // NaN never compares equal to itself, so these values are checked by their class instead of
    // with isEquivalentTo; the sign of the infinity is not checked.
    EXPECT_TRUE (std::isnan ((double) back.getProperty ("nan")));
    EXPECT_TRUE (std::isinf ((double) back.getProperty ("inf")));
}

TEST (BoundedTreeReader, EveryTruncationIsRefused)
{
    const auto bytes = bytesOf (sampleTree());
    // Every strict prefix, from the empty input (n = 0) up to one byte short, is placed at the
    // page end, so a read that runs past the prefix faults instead of silently reading the rest of
    // the original block.
    for (size_t n = 0; n < bytes.getSize(); ++n)
        ASSERT_FALSE (readAtPageEnd (bytes.getData(), n).isValid()) << n;
}

TEST (BoundedTreeReader, LimitsTable)
{
    // Writes the byte format by hand, with no ValueTree built: each level is type "N", zero
    // properties and one child, except the last, which has zero children; nested (3) gives N
    // holding N holding N.
    auto nested = [] (int depth)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < depth; ++i)
        {
            out.writeString ("N");
            out.writeCompressedInt (0);
            out.writeCompressedInt (i + 1 < depth ? 1 : 0);
        }
        return out.getMemoryBlock();
    };
    // Writes only the root type and leaves the properties and child count to body, so each case
    // decides exactly where and how the input ends.
    auto withHeader = [] (std::function<void (juce::MemoryOutputStream&)> body)
    {
        juce::MemoryOutputStream out;
        out.writeString ("ROOT");
        body (out);
        return out.getMemoryBlock();
    };

    // Framework-written trees with count int properties named p0, p1 and so on, used to find the
    // property limit.
    auto withProperties = [] (int count)
    {
        juce::ValueTree tree ("ROOT");
        for (int i = 0; i < count; ++i)
            tree.setProperty ("p" + juce::String (i), i, nullptr);
        return bytesOf (tree);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    // The pairs 32/33 and 1024/1025 pin the default limits to exactly those values. In the
    // hand-written cases the value length counts the kind byte. For "int of the wrong size", 3 is
    // the kind byte plus a 2-byte short. For "array count beyond its payload", 3 is the kind byte
    // plus a two-byte compressed 100. Both still end with a child count, so the refusal comes from
    // the value alone. The 5-byte compressed int has all five bytes present, so it is refused for
    // its length and not for being cut short. The unknown kind 99 is skipped by its stated length,
    // so its tree is accepted.
    const Case cases[] = {
        { "depth 32", nested (32), true },
        { "1024 properties in one tree", withProperties (1024), true },
        { "1025 properties in one tree", withProperties (1025), false },
        { "depth 33", nested (33), false },
        { "depth 200000", nested (200000), false },
        { "child count beyond the bytes", withHeader ([] (auto& o) { o.writeCompressedInt (0); o.writeCompressedInt (1000); }), false },
        { "negative child count", withHeader ([] (auto& o) { o.writeCompressedInt (0); o.writeCompressedInt (-1); }), false },
        { "property count beyond the bytes", withHeader ([] (auto& o) { o.writeCompressedInt (1 << 30); }), false },
        { "compressed int of 5 bytes", withHeader ([] (auto& o) { o.writeByte (5); o.writeInt (0); o.writeByte (0); }), false },
        { "value longer than the input", withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (1 << 30); o.writeByte (8); }), false },
        { "int of the wrong size", withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (3); o.writeByte (1); o.writeShort (1); o.writeCompressedInt (0); }), false },
        { "array count beyond its payload", withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (3); o.writeByte (7); o.writeCompressedInt (100); o.writeCompressedInt (0); }), false },
        { "invalid UTF-8 name", withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeByte ((char) 0xff); o.writeByte (0); o.writeCompressedInt (0); o.writeCompressedInt (0); }), false },
        { "unknown value kind is skipped", withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (3); o.writeByte (99); o.writeShort (0); o.writeCompressedInt (0); }), true },
        { "empty type", juce::MemoryBlock ("\0\0\0", 3), false },
        { "no terminator", juce::MemoryBlock ("ROOT", 4), false },
        // A string value whose payload is only its kind, no text and no terminator.
        { "an empty string value as the last bytes of the input",
          withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (1); o.writeByte (5); }), false },
        { "an empty string value before the child count",
          withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (1); o.writeByte (5); o.writeCompressedInt (0); }), true },
        { "an empty array as the last bytes of the input",
          withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (1); o.writeByte (7); }), false },
        { "an unknown empty value as the last bytes of the input",
          withHeader ([] (auto& o) { o.writeCompressedInt (1); o.writeString ("p"); o.writeCompressedInt (1); o.writeByte (99); }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readAtPageEnd (c.bytes).isValid(), c.accepted) << c.what;

    // sampleTree has four nodes (ROOT, CHILD, GRANDCHILD, SECOND), so a budget of 3 shows that
    // nested nodes count toward the total, not just the root's direct children.
    keldane::TreeReadLimits small;
    small.maxNodes = 3;
    EXPECT_FALSE (readAtPageEnd (bytesOf (sampleTree()), small).isValid()) << "node budget";
}

TEST (BoundedTreeReader, RefusesWhatNoProductTreeHolds)
{
    // Always ends with a child count of 0, so every case here is complete and well-framed; any
    // refusal comes from the properties' content.
    auto withProperties = [] (std::function<void (juce::MemoryOutputStream&)> properties)
    {
        juce::MemoryOutputStream out;
        out.writeString ("ROOT");
        properties (out);
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    };
    // Value length 1: only the kind byte, with no payload.
    auto emptyBinary = [] (juce::MemoryOutputStream& o) { o.writeCompressedInt (1); o.writeByte (8); };
    // Value length 5: the kind byte plus a 4-byte int.
    auto intValue = [] (juce::MemoryOutputStream& o, int v) { o.writeCompressedInt (5); o.writeByte (1); o.writeInt (v); };
    // Builds a root and one child, each with a single property, so the same name can appear at two
    // levels.
    auto withChild = [] (const char* rootProperty, const char* childProperty)
    {
        juce::ValueTree root ("ROOT", { { rootProperty, 1 } });
        root.appendChild (juce::ValueTree ("CHILD", { { childProperty, 2 } }), nullptr);
        return bytesOf (root);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    // Binary values are refused whether empty, non-empty or inside an array. Repeated names are
    // refused only within one node: a name shared by parent and child is accepted. Names are
    // compared case-sensitively, so p and P can both be present.
    const Case cases[] = {
        { "an empty binary value", bytesOf (juce::ValueTree ("ROOT", { { "p", juce::var (juce::MemoryBlock()) } })), false },
        { "a binary value", bytesOf (juce::ValueTree ("ROOT", { { "p", juce::var (juce::MemoryBlock ("\x01\x02", 2)) } })), false },
        { "a binary value in an array",
          bytesOf (juce::ValueTree ("ROOT", { { "p", juce::Array<juce::var> { 1, juce::var (juce::MemoryBlock()) } } })), false },
        { "a name twice",
          withProperties ([&] (auto& o) { o.writeCompressedInt (2); o.writeString ("p"); intValue (o, 1); o.writeString ("p"); intValue (o, 2); }),
          false },
        { "a name twice, both empty binary values",
          withProperties ([&] (auto& o) { o.writeCompressedInt (2); o.writeString ("p"); emptyBinary (o); o.writeString ("p"); emptyBinary (o); }),
          false },
        { "one name in parent and child", withChild ("p", "p"), true },
        { "names that differ in letter case",
          withProperties ([&] (auto& o) { o.writeCompressedInt (2); o.writeString ("p"); intValue (o, 1); o.writeString ("P"); intValue (o, 2); }),
          true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readAtPageEnd (c.bytes).isValid(), c.accepted) << c.what;
}
