// The strict XML check that runs before the framework's recursive parser sees outside text.

#include "SafeXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string repeated (std::string head, const std::string& unit, int times, const std::string& tail = {})
{
    head.reserve (head.size() + unit.size() * static_cast<std::size_t> (times) + tail.size());
    for (int i = 0; i < times; ++i)
        head += unit;
    return head + tail;
}

bool plain (const std::string& text, int maxDepth)
{
    return keldane::isPlainXmlWithin (text.data(), text.size(), maxDepth);
}
} // namespace

TEST (SafeXml, PlainDocumentsPassWithinTheirDepth)
{
    struct Case
    {
        std::string text;
        int maxDepth;
        bool plain;
    };
    const Case cases[] = {
        { "<a><b><c/></b></a>", 2, true },
        { "<a><b><c></c></b></a>", 2, false },
        { "<?xml version=\"1.0\"?>\n<!-- <x><y><z> -->\n<a/>", 1, true },
        { "<a attr=\"<b><c>\" other = '\"'><![CDATA[<d><e>]]><!-- <g> --></a>trailing <h>", 1, true },
        { "<?xml version=\"1.0\"?><?style sheet?>\n<a><b/></a><?after?>", 2, true },
        { "<a x=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x1F600;\">&lt;b&gt; &#60;c&#62;</a>", 1, true },
        { repeated ("<r>", "<a>", 15, repeated ("", "</a>", 15, "</r>")), 16, true },
        { repeated ("<r>", "<a>", 16, repeated ("", "</a>", 16, "</r>")), 16, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (plain (c.text, c.maxDepth), c.plain) << c.text.substr (0, 80);
}

// Each of these nests far deeper in the framework's parser than a naive count sees: the parser
// recovers from the fault and carries on, or expands a reference into markup.
TEST (SafeXml, TextsTheParserWouldOnlyRecoverFromAreRefused)
{
    const std::string deep = repeated ("", "<b>", 300000);
    const std::string cases[] = {
        "<r><a \"" + deep,                                       // stray quote closes <a>
        "<r><a x=\"1\" ! " + deep,                               // stray character in a tag
        "<r><a x=1>" + deep,                                     // unquoted value
        "<r>< a>" + deep,                                        // space before the name
        "<r>&</r>;" + deep,                                      // unknown entity parsed as markup
        "<r a=\"&\" b='\";'><c x=\">" + deep + "\"></c></r>",     // entity swallowing a quote
        "<!DOCTYPE r [<!ENTITY e \"<b><b>\">]><r>&e;</r>",
        "<r>&#;</r>", "<r>&#x110000;</r>", "<r>&#0;</r>", "<r>&#123456789;</r>", "<r>&AMP;</r>",
        "<r><?pi?>text</r>",                                     // parser loops forever at the "<?"
        "<r><!-- c --><?pi?>\n  &amp;</r>", "<r><?pi?></r>", "<r <?pi?> a=\"1\"/>",
        "<r><!-- unterminated", "<r x=\"unterminated", "<r>text",
        std::string ("<r>\0</r>", 8),
        "",
    };
    for (const auto& text : cases)
        EXPECT_FALSE (plain (text, 32)) << text.substr (0, 40);
}

TEST (SafeXml, ParseUntrustedXmlRefusesBadTextAndParsesPlainText)
{
    const std::string good = "<ROOT a=\"x&amp;y\"><CHILD/></ROOT>";
    const auto xml = keldane::parseUntrustedXml (good.data(), good.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), "x&y");
    EXPECT_NE (xml->getChildByName ("CHILD"), nullptr);

    const std::string invalidUtf8 = "<ROOT a=\"\xff\"/>";
    EXPECT_EQ (keldane::parseUntrustedXml (invalidUtf8.data(), invalidUtf8.size()), nullptr);
    EXPECT_EQ (keldane::parseUntrustedXml (good.data(), good.size(), 0), nullptr);
    EXPECT_EQ (keldane::parseUntrustedXml (nullptr, 0), nullptr);
}
