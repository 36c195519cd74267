#include "BoundedTreeReader.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace keldane
{
namespace
{

// The framework's variant stream markers.
enum : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Smallest encodings, used to check a count against the bytes that remain.
constexpr std::size_t minPropertyBytes = 3; // one-letter name, its terminator, an empty variant
constexpr std::size_t minChildBytes = 4;    // one-letter type, its terminator, two zero counts
constexpr std::size_t minArrayItemBytes = 1;

class Reader
{
public:
    Reader (const std::uint8_t* bytes, std::size_t size, const TreeReadLimits& limitsToUse)
        : data (bytes), end (size), limits (limitsToUse)
    {
    }

    juce::ValueTree readTree (int depth)
    {
        if (depth > limits.maxDepth || ! countNode())
            return {};

        juce::String type;
        if (! readString (type) || type.isEmpty())
            return {};

        juce::ValueTree tree { juce::Identifier (type) };

        int numProperties = 0;
        if (! readCount (numProperties, minPropertyBytes) || numProperties > limits.maxProperties)
            return {};

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;
            if (! readString (name) || name.isEmpty() || ! readVar (value, depth))
                return {};

            // One name twice in an element is no tree the framework writes.
            const juce::Identifier id (name);
            if (tree.hasProperty (id))
                return {};
            tree.setProperty (id, value, nullptr);
        }

        int numChildren = 0;
        if (! readCount (numChildren, minChildBytes))
            return {};

        for (int i = 0; i < numChildren; ++i)
        {
            auto child = readTree (depth + 1);
            if (! child.isValid())
                return {};
            tree.appendChild (child, nullptr);
        }

        return tree;
    }

private:
    std::size_t remaining() const { return end - pos; }

    bool countNode() { return ++nodes <= limits.maxNodes; }

    bool readByte (std::uint8_t& b)
    {
        if (remaining() < 1)
            return false;
        b = data[pos++];
        return true;
    }

    bool readBytes (void* dest, std::size_t n)
    {
        if (remaining() < n)
            return false;
        std::memcpy (dest, data + pos, n);
        pos += n;
        return true;
    }

    bool readCompressedInt (int& value)
    {
        std::uint8_t sizeByte = 0;
        if (! readByte (sizeByte))
            return false;

        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4)
            return false;

        std::uint8_t raw[4] = {};
        if (! readBytes (raw, static_cast<std::size_t> (numBytes)))
            return false;

        const std::uint32_t magnitude = static_cast<std::uint32_t> (raw[0]) | (static_cast<std::uint32_t> (raw[1]) << 8)
                                        | (static_cast<std::uint32_t> (raw[2]) << 16) | (static_cast<std::uint32_t> (raw[3]) << 24);
        if (magnitude > 0x7fffffffu)
            return false;

        value = (sizeByte & 0x80) != 0 ? -static_cast<int> (magnitude) : static_cast<int> (magnitude);
        return true;
    }

    // A count of items, each needing at least minBytes of what remains.
    bool readCount (int& count, std::size_t minBytes)
    {
        if (! readCompressedInt (count) || count < 0)
            return false;
        return static_cast<std::size_t> (count) <= remaining() / minBytes;
    }

    // A zero-terminated UTF-8 string; the terminator must lie inside the input.
    bool readString (juce::String& out)
    {
        const void* terminator = std::memchr (data + pos, 0, remaining());
        if (terminator == nullptr)
            return false;

        const auto length = static_cast<std::size_t> (static_cast<const std::uint8_t*> (terminator) - (data + pos));
        if (! decodeUtf8 (data + pos, length, out))
            return false;

        pos += length + 1;
        return true;
    }

    // Text from the input's bytes [bytes, bytes + length), checked as UTF-8. An empty range
    // touches no byte: it may end the input, and the framework's range constructor looks at
    // the first character before it compares the two ends.
    static bool decodeUtf8 (const std::uint8_t* bytes, std::size_t length, juce::String& out)
    {
        if (length == 0)
        {
            out = {};
            return true;
        }
        if (length > static_cast<std::size_t> (std::numeric_limits<int>::max()))
            return false; // the validity check counts in int

        const auto* chars = reinterpret_cast<const char*> (bytes);
        if (! juce::CharPointer_UTF8::isValidString (chars, static_cast<int> (length)))
            return false;
        out = juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + length));
        return true;
    }

    bool readVar (juce::var& out, int depth)
    {
        if (depth > limits.maxDepth || ! countNode())
            return false;

        int numBytes = 0;
        if (! readCompressedInt (numBytes) || numBytes < 0 || static_cast<std::size_t> (numBytes) > remaining())
            return false;

        if (numBytes == 0)
        {
            out = juce::var();
            return true;
        }

        std::uint8_t marker = 0;
        readByte (marker);
        const auto payload = static_cast<std::size_t> (numBytes - 1);

        switch (marker)
        {
            case markerInt:
            {
                std::uint8_t raw[4];
                if (payload != 4 || ! readBytes (raw, 4))
                    return false;
                out = static_cast<int> (juce::ByteOrder::littleEndianInt (raw));
                return true;
            }
            case markerInt64:
            {
                std::uint8_t raw[8];
                if (payload != 8 || ! readBytes (raw, 8))
                    return false;
                out = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (raw));
                return true;
            }
            case markerDouble:
            {
                std::uint8_t raw[8];
                if (payload != 8 || ! readBytes (raw, 8))
                    return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (raw);
                double d = 0.0;
                std::memcpy (&d, &bits, sizeof (d));
                out = d;
                return true;
            }
            case markerBoolTrue:
            case markerBoolFalse:
                if (payload != 0)
                    return false;
                out = (marker == markerBoolTrue);
                return true;

            case markerString:
            {
                // The payload holds the text and its terminator; the text ends at the first zero.
                const auto* start = data + pos;
                const void* zero = std::memchr (start, 0, payload);
                const auto length = zero != nullptr ? static_cast<std::size_t> (static_cast<const std::uint8_t*> (zero) - start) : payload;
                juce::String text;
                if (! decodeUtf8 (start, length, text))
                    return false;
                pos += payload;
                out = text;
                return true;
            }
            case markerBinary:
                // No tree we write holds binary values, and the framework's compare of two
                // empty ones is undefined (a null pointer reaches memcmp).
                return false;

            case markerArray:
            {
                // Items must lie within the array's own payload.
                const auto arrayEnd = pos + payload;
                const auto outerEnd = end;
                end = arrayEnd;

                int count = 0;
                bool ok = readCount (count, minArrayItemBytes);
                juce::Array<juce::var> items;

                for (int i = 0; ok && i < count; ++i)
                {
                    juce::var item;
                    ok = readVar (item, depth + 1);
                    if (ok)
                        items.add (item);
                }

                end = outerEnd;
                if (! ok)
                    return false;

                pos = arrayEnd;
                out = std::move (items);
                return true;
            }
            case markerUndefined:
                pos += payload;
                out = juce::var::undefined();
                return true;

            default:
                // Unknown kinds are skipped, as the framework does.
                pos += payload;
                out = juce::var();
                return true;
        }
    }

    const std::uint8_t* data;
    std::size_t end;
    std::size_t pos = 0;
    int nodes = 0;
    TreeReadLimits limits;
};

} // namespace

juce::ValueTree readTreeBounded (const void* data, std::size_t size, const TreeReadLimits& limits)
{
    if (data == nullptr || size == 0 || size > limits.maxBytes)
        return {};

    Reader reader (static_cast<const std::uint8_t*> (data), size, limits);
    return reader.readTree (1);
}

} // namespace keldane
