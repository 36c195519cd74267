// readUntrustedXml: the tree it builds, what it refuses and why, and its limits.

#include "xml/UntrustedXml.h"

#include "tests/support/BytesAtPageEnd.h"
#include "tests/support/MalformedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using keldane::test::repeatedXml;

// Every document ends at the last readable byte: a look past it stops the test.
keldane::XmlReadResult read (const std::string& text, const keldane::XmlLimits& limits = {})
{
    const zr_test_support::BytesAtPageEnd input (text.data(), text.size());
    // Empty limits ({}) use the reader's defaults; the limit tests show these as 32 levels and
    // 1024 attributes on one element.
    return keldane::readUntrustedXml (input.data(), input.size(), limits);
}

// depth opening tags followed by as many closing tags: nested (3) is <a><a><a></a></a></a>, three
// levels.
std::string nested (int depth)
{
    return repeatedXml ("", "<a>", depth, repeatedXml ("", "</a>", depth));
}

// withAttributes (2) gives <a n0="v" n1="v"/>; the names differ, so only the count can reach a
// limit.
std::string withAttributes (int count)
{
    std::string text = "<a";
    for (int i = 0; i < count; ++i)
        text += " n" + std::to_string (i) + "=\"v\"";
    return text + "/>";
}
} // namespace

// Well-formed documents read to the tree the framework's own parser builds from them: the same
// elements, attributes in the same order, and the same text elements.
TEST (UntrustedXml, ReadsTheSameTreeAsTheFrameworkParser)
{
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PRESET formatVersion=\"1\" product=\"ZOR\">\r\n"
        "  <META name=\"Lead: Shine\" tags=\"a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;\"/>\r\n"
        "  <ZOR drive=\"0.5\" z=\"1\" a=\"2\" m=\"3\"/>\r\n</PRESET>\r\n",
        "<a x=\"line&#10;break&#13;&#9;tab\">  leading and trailing  </a>",
        "<a>one<b/>two<!-- dropped -->three<c/>   <d/></a>",
        "<a>  <![CDATA[ <raw> & ]]>  after</a>",
        "<a>\r\nCRLF\r\nlines\rand CR</a>",
        "<a>&#x1F600; &#233; \xc3\xa9 \xe2\x82\xac</a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xc3\xa9\"/>", // bytes are UTF-8 whatever is declared
        "<?xml version=\"1.0\"?><?style sheet?><!-- before -->\n<a/>\n\n",
        "<a\n  x = 'single \"quoted\"'\n  y=\"2\"\n/>",
    };
    // Both readers must accept each case before they are compared; ASSERT ends the test at the
    // first one that does not.
    for (const auto& text : cases)
    {
        const auto ours = read (text);
        const auto theirs = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (ours.root, nullptr) << ours.error << "\n" << text;
        ASSERT_NE (theirs, nullptr) << text;
        // false keeps attribute order significant; the toString comparison then also requires
        // identical serialised output.
        EXPECT_TRUE (ours.root->isEquivalentTo (theirs.get(), false)) << text;
        EXPECT_EQ (ours.root->toString(), theirs->toString()) << text;
    }

    // A byte-order mark, which the framework's parser does not take, is read past.
    EXPECT_NE (read ("\xef\xbb\xbf<a/>").root, nullptr);
    // A byte-order mark followed by white space before the XML declaration.
    EXPECT_NE (read ("\xef\xbb\xbf \r\n<?xml version=\"1.0\"?><a/>").root, nullptr);
}

TEST (UntrustedXml, RefusesMalformedDocumentsWithTheReason)
{
    // Each case gives a name for the failure message, its bytes, and a fragment the error text
    // must contain.
    for (const auto& c : keldane::test::malformedXmlCases())
    {
        const auto result = read (c.bytes);
        EXPECT_EQ (result.root, nullptr) << c.name;
        EXPECT_TRUE (result.error.contains (c.error)) << c.name << ": " << result.error;
    }
    // A null pointer with size zero is refused with its own message.
    EXPECT_EQ (keldane::readUntrustedXml (nullptr, 0).error, "empty document");

    // Documents that stop short, some inside a token.
    for (const char* text : { "\xef\xbb\xbf", "\xef\xbb", " \r\n", "<a", "<a x=\"", "<a>&am", "<a><![CDATA[x", "<a>\xe2\x82" })
        EXPECT_EQ (read (text).root, nullptr) << text;
}

// Every limit is inclusive: a document exactly at a limit is read, and one past it is refused with
// a message naming the limit.
TEST (UntrustedXml, LimitsAreTheLastAllowedCount)
{
    struct Case
    {
        const char* name;
        std::string text;
        keldane::XmlLimits limits;
        const char* error; // nullptr: read
    };
    // One outer element plus nine children; its byte length also serves as an exact maxBytes.
    const auto tiny = "<a>" + repeatedXml ("", "<b/>", 9) + "</a>"; // 10 elements
    // Depth counts open elements only: a childless element or text at level 33 is accepted, a 33rd
    // open element is not. Text does count towards maxElements: a, b and two text nodes make 4.
    const Case cases[] = {
        { "depth 32", nested (32), {}, nullptr },
        { "depth 33", nested (33), {}, "nested deeper than 32 levels" },
        { "an empty-element tag at 33", repeatedXml ("", "<a>", 32, "<b/>" + repeatedXml ("", "</a>", 32)), {}, nullptr },
        { "text at 33", repeatedXml ("", "<a>", 32, "t" + repeatedXml ("", "</a>", 32)), {}, nullptr },
        { "depth 4 of 4", nested (4), { .maxDepth = 4 }, nullptr },
        { "depth 5 of 4", nested (5), { .maxDepth = 4 }, "nested deeper than 4 levels" },
        { "10 elements of 10", tiny, { .maxElements = 10 }, nullptr },
        { "10 elements of 9", tiny, { .maxElements = 9 }, "more than 9 elements" },
        { "text counts as an element", "<a>t<b/>t</a>", { .maxElements = 3 }, "more than 3 elements" },
        { "bytes at the limit", tiny, { .maxBytes = tiny.size() }, nullptr },
        { "a byte over", tiny, { .maxBytes = tiny.size() - 1 }, "larger than" },
        { "1024 attributes", withAttributes (1024), {}, nullptr },
        { "1025 attributes on one element", withAttributes (1025), {}, "too many attributes" },
        { "attributes across elements", "<a x=\"1\"><b x=\"1\" y=\"2\"/></a>", { .maxAttributes = 2 }, "too many attributes" },
    };
    for (const auto& c : cases)
    {
        // Failure cases need both a null root and the expected phrase in the error.
        const auto result = read (c.text, c.limits);
        if (c.error == nullptr)
            EXPECT_NE (result.root, nullptr) << c.name << ": " << result.error;
        else
            EXPECT_TRUE (result.root == nullptr && result.error.contains (c.error)) << c.name << ": " << result.error;
    }
}
