#pragma once
// Where the shipped asset pack is found, and sources built over files or memory.
//
//   auto source = gx::packedassets::createDefaultSource();   // shared by the whole process; may be null
//
// The default pack is "assets.pak" in the bundle's Contents/Resources when the
// program file sits in a bundle's code folder (…/Contents/<arch>/<binary>), else,
// or when that file is missing or maps to nothing, "assets.pak" beside the
// program file. The first lookup's result serves for the life of the process.

#include "AesCtr.h"
#include "PackedAssetSource.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace gx::packedassets
{
using SourcePtr = std::shared_ptr<const PackedAssetSource>;

/** A source over memory the caller keeps alive. Never null; CRC checks off. */
SourcePtr createSourceFromSpan (std::span<const uint8_t> bytes, const AesKey& key);

/** A source over a memory-mapped file, or null when the file does not exist or maps
    to nothing. The mapping lives exactly as long as the source. CRC checks off. */
SourcePtr createSourceFromFile (const juce::File& file, const AesKey& key);

/** The process-wide source over the shipped pack (built on the first call). */
SourcePtr createDefaultSource();

/** The candidate rule of createDefaultSource for a given program file. */
SourcePtr findPackBeside (const juce::File& programFile, const AesKey& key);

/** The file of the program or shared library that contains address, or a default
    juce::File when it cannot be found. For the main executable the answer comes
    from /proc/self/exe, since the loader reports only argv[0] there. */
juce::File fileContainingAddress (const void* address);
} // namespace gx::packedassets

/** The program's own file on disk (the library or executable this module is linked into). */
juce::File gx_source_ownBinary();
