#pragma once
// Documents every reader of outside XML must refuse, with the reason readUntrustedXml gives.
// Shared by the parser's tests and the tests of each reader (presets, "config.xml",
// "library.xml", "notices.xml", the layout document).

#include <string>
#include <vector>

namespace keldane::test
{

struct MalformedXml
{
    const char* name;
    std::string bytes;
    const char* error; // part of readUntrustedXml's error text
};

inline std::string repeatedXml (std::string head, const std::string& unit, int times, const std::string& tail = {})
{
    head.reserve (head.size() + unit.size() * static_cast<std::size_t> (times) + tail.size());
    for (int i = 0; i < times; ++i)
        head += unit;
    return head + tail;
}

inline std::vector<MalformedXml> malformedXmlCases()
{
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
                               " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                               " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
                               " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                               " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
                               " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
                               " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
                               " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
                               " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
                               " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
                               "]>\n<lolz a=\"&lol9;\">&lol9;</lolz>";

    return {
        { "mismatched tags", "<PRESET><META></PRESET></META>", "mismatched tag" },
        { "unclosed root", "<PRESET><META/>", "no element found" },
        { "text after the root", "<PRESET/>\ntrailing", "junk after document element" },
        { "element after the root", "<PRESET/><PRESET/>", "junk after document element" },
        { "comment after the root", "<PRESET/><!-- c -->", "content after the root element" },
        { "processing instruction inside the root", "<PRESET><?pi?>text</PRESET>", "processing instruction inside the root" },
        { "DOCTYPE with an entity", "<!DOCTYPE PRESET [<!ENTITY e \"<META/>\">]><PRESET>&e;</PRESET>", "document type declaration" },
        { "billion laughs", laughs, "document type declaration" },
        { "external entity", "<!DOCTYPE PRESET SYSTEM \"file:///etc/passwd\"><PRESET/>", "document type declaration" },
        { "undefined entity", "<PRESET>&e;</PRESET>", "undefined entity" },
        { "bare ampersand", "<PRESET>&</PRESET>;", "not well-formed" },
        { "invalid UTF-8", "<PRESET name=\"\xff\"/>", "not well-formed" },
        { "overlong UTF-8", "<PRESET>\xc0\xaf</PRESET>", "not well-formed" },
        { "UTF-8 surrogate", "<PRESET>\xed\xa0\x80</PRESET>", "not well-formed" },
        { "NUL byte", std::string ("<PRESET>\0</PRESET>", 19), "not well-formed" },
        { "character reference to NUL", "<PRESET>&#0;</PRESET>", "reference to invalid character number" },
        { "unquoted attribute", "<PRESET a=1/>", "not well-formed" },
        { "duplicate attribute", "<PRESET a=\"1\" a=\"2\"/>", "duplicate attribute" },
        { "33-deep nesting", repeatedXml ("", "<a>", 33, repeatedXml ("", "</a>", 33)), "nested deeper than 32 levels" },
        { "300000-deep nesting", repeatedXml ("", "<a>", 300000), "nested deeper than 32 levels" },
        { "10 MB of attributes", repeatedXml ("<PRESET", " a0000000=\"x\"", 800000, "/>"), "larger than" },
        // Found by fuzzing: the old reader ended the root at "<//;?>" and the framework's
        // parser read on into "<??>" and never returned.
        { "fuzz hang 3c4f523e", std::string ("<OR>ey>\xc0\xa6><//;?>\n<?\?>AR>"), "not well-formed" },
        { "empty", "", "empty document" },
    };
}

} // namespace keldane::test
