#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace keldane
{

/** Checks that an XML text is plain and shallow enough for the framework's recursive parser.

    The framework's parser recurses once per nested element and recovers from errors by carrying
    on, so a crafted text can nest deep enough to overflow the stack. This check walks the text
    with the same grammar as that parser, but strictly: anything the parser would only recover
    from (a stray character inside a tag, a tag name of unusual characters, a document type
    declaration with its entities, an '&' that is not one of the five predefined entities or a
    character reference, a processing instruction after the root element has begun, on which
    the parser can loop forever) refuses the text. What passes nests at most maxDepth deep.

        if (keldane::isPlainXmlWithin (text, size, 32))
            auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
*/
bool isPlainXmlWithin (const char* text, std::size_t size, int maxDepth);

/** Parses UTF-8 XML bytes that came from outside: null when the text is not plain XML within
    maxDepth levels (see isPlainXmlWithin) or does not parse. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* text, std::size_t size, int maxDepth = 32);

} // namespace keldane
