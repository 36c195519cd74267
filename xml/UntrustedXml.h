#pragma once
// Reads XML that came from outside (a preset someone sent, a settings file, a layout
// document) into the framework's element tree, refusing anything that is not a plain,
// well-formed, UTF-8 document within the given limits.
//
//   const auto read = keldane::readUntrustedXml (bytes, size, { .maxBytes = 1 << 20, .maxDepth = 16 });
//   if (read.root == nullptr)
//       log ("settings file ignored: " + read.error);
//
// The tree holds elements, their attributes in document order, and text: a run of
// character data between two tags becomes one text element unless it is all white space;
// a CDATA section becomes a text element of its own. Comments are dropped, and so are
// processing instructions before the root element (the XML declaration is read, and its
// encoding ignored: the bytes are UTF-8). References are only the five predefined entities
// and character references.
//
// A byte-order mark and white space before the first markup are read past.
//
// Refused, with the reason in `error`:
//   - more bytes than limits.maxBytes, elements nested deeper than limits.maxDepth, more
//     elements or attributes than the limits allow;
//   - anything that is not well-formed XML: mismatched or unclosed tags, invalid or overlong
//     UTF-8, an undefined entity, duplicate attributes;
//   - a document type declaration (so no entity of its own, internal or external);
//   - a processing instruction inside the root element;
//   - anything but white space after the root element.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace keldane
{

struct XmlLimits
{
    std::size_t maxBytes = 8 * 1024 * 1024;
    int maxDepth = 32;                   // the root element is depth 1; an empty-element tag ("<a/>") adds none
    int maxElements = 100000;            // in the whole document
    int maxAttributes = 100000;          // in the whole document
    int maxAttributesPerElement = 1024;
};

struct XmlReadResult
{
    std::unique_ptr<juce::XmlElement> root; // null when the document was refused
    juce::String error;                     // why it was refused; empty when it was read
};

/** Parses UTF-8 XML bytes from outside into an element tree; see the top of this file. */
XmlReadResult readUntrustedXml (const void* data, std::size_t size, const XmlLimits& limits = {});

/** The root element of readUntrustedXml, or null when the document is refused. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, std::size_t size, const XmlLimits& limits = {});

} // namespace keldane
