/*
 * Parses a UTF-8 XML buffer with expat into a juce::XmlElement tree, or refuses it with a reason
 * string when a limit or rule is broken. readUntrustedXml checks the size, creates the parser,
 * skips a leading byte-order mark and white space, then hands the rest to a TreeBuilder whose
 * static callbacks expat calls while XML_Parse runs. The builder keeps a stack of open elements,
 * each collecting its finished children, plus buffers for pending character data and CDATA; an
 * element is attached to its parent only when its end tag arrives. The first fail() stops the
 * parser, and its message takes precedence over expat's own error.
 */
#include "xml/UntrustedXml.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace keldane
{
namespace
{

/** Builds the element tree from expat's callbacks and enforces the limits on the way. */
class TreeBuilder
{
public:
    // Installs the builder as expat's user data, so it must be built before XML_Parse and outlive
    // it; d and s must be the exact bytes passed to XML_Parse, because atEmptyElementTag indexes
    // them with expat's byte positions.
    TreeBuilder (XML_Parser p, const char* d, std::size_t s, const XmlLimits& l) : parser (p), data (d), size (s), limits (l)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, onStart, onEnd);
        XML_SetCharacterDataHandler (parser, onText);
        XML_SetCdataSectionHandler (parser, onCdataStart, onCdataEnd);
        XML_SetCommentHandler (parser, onComment);
        XML_SetProcessingInstructionHandler (parser, onInstruction);
        XML_SetStartDoctypeDeclHandler (parser, onDoctype);
    }

    // Every callback checks this first, so nothing more is built after the first refusal.
    bool failed() const noexcept { return error.isNotEmpty(); }

    juce::String error;
    std::unique_ptr<juce::XmlElement> root;

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        // Kept in document order and moved into the element only in onEnd.
        std::vector<std::unique_ptr<juce::XmlElement>> children; // appended in one go at the end
    };

    static TreeBuilder& from (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    // An empty-element tag ("<a/>") adds no level: it can hold nothing.
    bool atEmptyElementTag() const
    {
        // For a start tag the current event spans the whole tag, so for "<a/>" start is 0, count
        // is 4 and data[2] is '/'; when the index is unavailable or out of range, the depth limit
        // applies as usual.
        const auto start = XML_GetCurrentByteIndex (parser);
        const auto count = XML_GetCurrentByteCount (parser);
        if (start < 0 || count < 2 || static_cast<std::size_t> (start) + static_cast<std::size_t> (count) > size)
            return false;
        return data[start + count - 2] == '/';
    }

    void fail (const juce::String& reason)
    {
        // Only the first reason is kept; later calls neither overwrite it nor stop the parser
        // again.
        if (failed())
            return;
        error = reason;
        XML_StopParser (parser, XML_FALSE);
    }

    bool countNode()
    {
        // Elements, text runs and CDATA sections share this count: with maxElements 3, the fourth
        // node fails.
        if (++nodes <= limits.maxElements)
            return true;
        fail ("more than " + juce::String (limits.maxElements) + " elements");
        return false;
    }

    void addChild (std::unique_ptr<juce::XmlElement> child)
    {
        // With nothing open, the node becomes the root; otherwise it joins the innermost open
        // element's pending children.
        if (open.empty())
            root = std::move (child);
        else
            open.back().children.push_back (std::move (child));
    }

    // The character data since the last tag: one text element, unless it is all white space.
    void flushText()
    {
        if (text.empty())
            return;
        // Character data is buffered because expat may deliver one run in several pieces; it is
        // converted once here, at the next tag.
        auto content = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        text.clear();
        if (content.containsNonWhitespaceChars() && countNode())
            addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (content)));
    }

    static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = from (userData);
        if (self.failed())
            return;

        self.flushText();
        // open.size() is the parent's depth: with maxDepth 32, a start tag at depth 33 fails
        // unless it is an empty-element tag, which closes at once.
        if (static_cast<int> (self.open.size()) >= self.limits.maxDepth && ! self.atEmptyElementTag())
            return self.fail ("elements nested deeper than " + juce::String (self.limits.maxDepth) + " levels");
        if (! self.countNode())
            return;

        int count = 0;
        // expat passes attributes as name and value pairs ending in a null pointer, so count is
        // the number of pairs.
        while (attributes[2 * count] != nullptr)
            ++count;
        self.attributes += count;
        if (count > self.limits.maxAttributesPerElement || self.attributes > self.limits.maxAttributes)
            return self.fail ("too many attributes");

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        for (int i = 0; i < count; ++i)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                   juce::String::fromUTF8 (attributes[2 * i + 1]));

        // Pushed only after every check passes, so a refused element never enters the stack.
        self.open.push_back ({ std::move (element), {} });
    }

    static void XMLCALL onEnd (void* userData, const XML_Char*)
    {
        auto& self = from (userData);
        if (self.failed() || self.open.empty())
            return;

        self.flushText();
        // Taken off the stack first, so addChild attaches it to its parent, now on top, or makes
        // it the root.
        auto closing = std::move (self.open.back());
        self.open.pop_back();

        // Prepending is the framework's only constant-time insertion: add the children last first.
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement (child->release());

        self.addChild (std::move (closing.element));
    }

    static void XMLCALL onText (void* userData, const XML_Char* data, int length)
    {
        auto& self = from (userData);
        // Character data outside the root, which can only be white space, is dropped; text inside
        // a CDATA section goes to its own buffer.
        if (self.failed() || self.open.empty())
            return;
        (self.inCdata ? self.cdata : self.text).append (data, static_cast<std::size_t> (length));
    }

    static void XMLCALL onCdataStart (void* userData)
    {
        auto& self = from (userData);
        if (self.failed())
            return;
        // Text before the section becomes its own node first, which keeps document order.
        self.flushText();
        self.inCdata = true;
    }

    // A CDATA section is a text element of its own, kept even when it is empty or white space.
    static void XMLCALL onCdataEnd (void* userData)
    {
        auto& self = from (userData);
        if (self.failed())
            return;
        self.inCdata = false;
        // Even an empty section yields a text element, whose content is empty.
        if (self.countNode())
            self.addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                juce::String::fromUTF8 (self.cdata.data(), static_cast<int> (self.cdata.size())))));
        self.cdata.clear();
    }

    // Comments are dropped, and so are processing instructions before the root element. Nothing
    // we write puts an instruction inside the root, and nothing may follow the root but white space.
    void dropMarkup (bool allowedInsideRoot)
    {
        // root is set only once the root element has closed, so "<a/><!--x-->" is refused.
        if (root != nullptr)
            fail ("content after the root element");
        else if (! open.empty() && ! allowedInsideRoot)
            fail ("processing instruction inside the root element");
    }

    static void XMLCALL onComment (void* userData, const XML_Char*) { from (userData).dropMarkup (true); }
    static void XMLCALL onInstruction (void* userData, const XML_Char*, const XML_Char*) { from (userData).dropMarkup (false); }

    static void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // Any DOCTYPE is refused, with or without an internal subset.
        from (userData).fail ("document type declarations are not accepted");
    }

    XML_Parser parser;
    const char* data;
    std::size_t size;
    const XmlLimits& limits;
    // Elements whose end tag has not come yet; its size is the current depth.
    std::vector<OpenElement> open;
    std::string text, cdata;
    bool inCdata = false;
    int nodes = 0;
    int attributes = 0;
};

struct ParserDeleter
{
    void operator() (XML_Parser p) const { XML_ParserFree (p); }
};

} // namespace

XmlReadResult readUntrustedXml (const void* data, std::size_t size, const XmlLimits& limits)
{
    XmlReadResult result;

    // Refused before any parser is created.
    if (data == nullptr || size == 0)
    {
        result.error = "empty document";
        return result;
    }
    // The INT_MAX bound keeps the int cast passed to XML_Parse from overflowing.
    if (size > limits.maxBytes || size > static_cast<std::size_t> (INT_MAX))
    {
        result.error = "larger than " + juce::String (static_cast<juce::int64> (limits.maxBytes)) + " bytes";
        return result;
    }

    // UTF-8 whatever the document declares; no parameter entities, no external entities.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
    {
        result.error = "out of memory";
        return result;
    }
    // No parameter entities are read, so no external DTD content is loaded.
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // White space before the XML declaration, which expat refuses, is read past.
    auto* text = static_cast<const char*> (data);
    // Skips a UTF-8 byte-order mark, then any spaces, tabs and line breaks.
    std::size_t start = (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0) ? 3 : 0;
    while (start < size && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;

    // The builder sees the same offset pointer and length as XML_Parse, so expat's byte indices
    // line up with it.
    TreeBuilder builder (parser.get(), text + start, size - start, limits);
    const auto status = XML_Parse (parser.get(), text + start, static_cast<int> (size - start), XML_TRUE);

    // A stop from fail() also makes XML_Parse return an error, so the builder's reason is checked
    // first.
    if (builder.failed())
    {
        result.error = builder.error;
    }
    else if (status != XML_STATUS_OK || builder.root == nullptr)
    {
        // expat's column is zero-based, hence the + 1.
        result.error = juce::String (XML_ErrorString (XML_GetErrorCode (parser.get())))
                       + " at line " + juce::String (static_cast<juce::int64> (XML_GetCurrentLineNumber (parser.get())))
                       + ", column " + juce::String (static_cast<juce::int64> (XML_GetCurrentColumnNumber (parser.get())) + 1);
    }
    else
    {
        result.root = std::move (builder.root);
    }
    return result;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, std::size_t size, const XmlLimits& limits)
{
    // The reason for a refusal is discarded here.
    return readUntrustedXml (data, size, limits).root;
}

} // namespace keldane
