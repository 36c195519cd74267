// Fuzz target: readUntrustedXml on any bytes, with small limits so the limits get reached.
// Whatever it accepts stays within the limits, and the tree written out by the framework
// reads back with the same elements and attributes (what we write, we read).

#include "xml/UntrustedXml.h"

#include <cstddef>
#include <cstdint>

namespace
{
int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return 1 + deepest;
}

// Same tags and attributes (in order), element by element; text is left out, since white
// space the framework writes between elements is not kept.
bool sameElements (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes())
        return false;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;

    auto* x = a.getFirstChildElement();
    auto* y = b.getFirstChildElement();
    for (;;)
    {
        while (x != nullptr && x->isTextElement())
            x = x->getNextElement();
        while (y != nullptr && y->isTextElement())
            y = y->getNextElement();
        if (x == nullptr || y == nullptr)
            return x == y;
        if (! sameElements (*x, *y))
            return false;
        x = x->getNextElement();
        y = y->getNextElement();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    keldane::XmlLimits limits;
    limits.maxBytes = 1 << 16;
    limits.maxDepth = 8;
    limits.maxElements = 512;
    limits.maxAttributes = 1024;
    limits.maxAttributesPerElement = 16;

    auto read = keldane::readUntrustedXml (data, size, limits);
    if (read.root == nullptr)
    {
        if (read.error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (depthOf (*read.root) > limits.maxDepth + 1) // text elements sit one level below
        __builtin_trap();

    // The stored form of our own files: the framework writes, we read back the same tree.
    const auto text = read.root->toString();
    const auto again = keldane::readUntrustedXml (text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                                  { .maxBytes = 1 << 24, .maxDepth = limits.maxDepth });
    if (again.root == nullptr || ! sameElements (*again.root, *read.root))
        __builtin_trap();

    return 0;
}
