#include "SafeXml.h"

#include <cstring>
#include <initializer_list>

namespace keldane
{
namespace
{

class PlainXmlScanner
{
public:
    PlainXmlScanner (const char* textToScan, std::size_t sizeToScan, int maxDepthAllowed)
        : text (textToScan), size (sizeToScan), maxDepth (maxDepthAllowed)
    {
    }

    bool run()
    {
        // Prolog: white space, comments, processing instructions (the XML declaration is one).
        if (! skipMisc (true))
            return false;

        if (! at ('<') || ! readElementStart())
            return false;

        while (depth > 0)
        {
            if (pos >= size)
                return false;

            if (! at ('<'))
            {
                if (text[pos] == '\0')
                    return false;
                if (at ('&'))
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos; // character data
                }
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>", 9))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                // The parser skips a processing instruction as white space, then rolls back to
                // read the text after it and stops again at the same "<?": it never moves on.
                return false;
            }
            else if (startsWith ("</"))
            {
                if (! skipPast (">", 2))
                    return false;
                --depth;
            }
            else if (startsWith ("<!"))
            {
                return false; // declarations inside the content
            }
            else if (! readElementStart())
            {
                return false;
            }
        }

        return true; // whatever follows the root element is never parsed
    }

private:
    bool at (char c) const { return pos < size && text[pos] == c; }

    bool startsWith (const char* token) const
    {
        const auto n = std::strlen (token);
        return pos + n <= size && std::memcmp (text + pos, token, n) == 0;
    }

    bool skipPast (const char* token, std::size_t openerLength)
    {
        const auto n = std::strlen (token);
        for (auto i = pos + openerLength; i + n <= size; ++i)
            if (std::memcmp (text + i, token, n) == 0)
            {
                pos = i + n;
                return true;
            }
        return false;
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == ':' || c == '-' || c == '.';
    }

    // White space and comments, as the parser skips them anywhere; processing instructions only
    // where allowed (before the root element), since nothing we write puts one anywhere else.
    bool skipMisc (bool allowProcessingInstructions = false)
    {
        for (;;)
        {
            while (pos < size && isSpace (text[pos]))
                ++pos;

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! allowProcessingInstructions || ! skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    static int digitValue (char c, int base)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // At '&': one of the five predefined entities or a character reference of a valid code point.
    // The parser looks any other name up in a document type and, failing that, parses the name
    // itself as markup, up to the next ';' wherever that is: so any other '&' refuses the text.
    bool skipReference()
    {
        for (const char* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith (entity))
            {
                pos += std::strlen (entity);
                return true;
            }

        if (! startsWith ("&#"))
            return false;
        pos += 2;

        int base = 10;
        if (at ('x') || at ('X'))
        {
            base = 16;
            ++pos;
        }

        long codePoint = 0;
        int digits = 0;
        for (; pos < size && digitValue (text[pos], base) >= 0; ++pos)
        {
            if (++digits > 8)
                return false;
            codePoint = codePoint * base + digitValue (text[pos], base);
        }

        if (digits == 0 || ! at (';') || codePoint < 1 || codePoint > 0x10ffff)
            return false;
        ++pos;
        return true;
    }

    bool readName()
    {
        const auto start = pos;
        while (pos < size && isNameChar (text[pos]))
            ++pos;
        return pos > start;
    }

    // At '<' of a start tag: reads the name and the attributes up to "/>" or ">".
    bool readElementStart()
    {
        ++pos;
        if (! readName())
            return false;

        for (;;)
        {
            if (! skipMisc())
                return false;
            if (pos >= size)
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (at ('>'))
            {
                ++pos;
                return ++depth <= maxDepth;
            }

            if (! readName())
                return false;
            if (! skipMisc() || ! at ('='))
                return false;
            ++pos;
            if (! skipMisc() || ! (at ('"') || at ('\'')))
                return false;

            const char quote = text[pos++];
            for (;;)
            {
                if (pos >= size || text[pos] == '\0')
                    return false;
                if (text[pos] == quote)
                    break;
                if (at ('&'))
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
            ++pos;
        }
    }

    const char* text;
    std::size_t size;
    int maxDepth;
    std::size_t pos = 0;
    int depth = 0;
};

} // namespace

bool isPlainXmlWithin (const char* text, std::size_t size, int maxDepth)
{
    if (text == nullptr || maxDepth < 1)
        return false;
    return PlainXmlScanner (text, size, maxDepth).run();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* text, std::size_t size, int maxDepth)
{
    if (! isPlainXmlWithin (text, size, maxDepth))
        return {};
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (size)));
}

} // namespace keldane
