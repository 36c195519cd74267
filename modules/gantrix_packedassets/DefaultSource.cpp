/*
 * Builds packed-asset sources over caller memory or over a memory-mapped file, and locates the
 * shipped pack next to the module's own binary. createDefaultSource asks the dynamic loader,
 * through gx_source_ownBinary, which object holds this code. findPackBeside then tries the
 * bundle's Resources folder before the binary's own folder. The result is cached in a
 * function-local static.
 */
#include "DefaultSource.h"

#include "AssetKey.h"

#include <dlfcn.h>
#include <link.h>

namespace gx::packedassets
{
SourcePtr createSourceFromSpan (std::span<const uint8_t> bytes, const AesKey& key)
{
    return std::make_shared<const PackedAssetSource> (bytes, key, false);
}

SourcePtr createSourceFromFile (const juce::File& file, const AesKey& key)
{
    if (! file.existsAsFile())
        return nullptr;

    // Held in a shared_ptr so the deleter below can keep it alive after this function returns.
    auto mapping = std::make_shared<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readOnly, false);
    // An empty file is rejected in the same way as a failed mapping.
    if (mapping->getData() == nullptr || mapping->getSize() == 0)
        return nullptr;

    const std::span<const uint8_t> bytes (static_cast<const uint8_t*> (mapping->getData()), mapping->getSize());
    auto* source = new PackedAssetSource (bytes, key, false);

    // The deleter holds the mapping: the source goes first, then the mapping.
    return SourcePtr (source, [mapping] (const PackedAssetSource* s) mutable
    {
        delete s;
        mapping.reset();
    });
}

SourcePtr findPackBeside (const juce::File& self, const AesKey& key)
{
    // A default File means the program's own file was not found.
    if (self == juce::File())
        return nullptr;

    const auto codeFolder = self.getParentDirectory();
    // For a binary at .../Contents/<arch>/lib.so, the code folder's parent is Contents, so
    // .../Contents/Resources/assets.pak is tried first; if that gives null, the file beside the
    // binary is tried.
    if (codeFolder.getParentDirectory().getFileName() == "Contents")
        if (auto inBundle = createSourceFromFile (codeFolder.getSiblingFile ("Resources").getChildFile ("assets.pak"), key))
            return inBundle;

    return createSourceFromFile (self.getSiblingFile ("assets.pak"), key);
}

SourcePtr createDefaultSource()
{
    // Initialised once; a null result is cached as well, so a pack that appears later is never
    // picked up.
    static const SourcePtr source = findPackBeside (gx_source_ownBinary(), compiledInKey());
    return source;
}

namespace
{
struct ObjectSearch
{
    uintptr_t address = 0;
    bool found = false;
    bool isMainProgram = false;
};

// Callback for dl_iterate_phdr; returning 1 stops the walk. The bounds test subtracts instead of
// forming start + p_memsz, so the sum cannot overflow.
int findObject (dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ObjectSearch*> (data);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (search->address >= start && search->address - start < ph.p_memsz)
        {
            search->found = true;
            // The main program is reported first, with an empty name.
            search->isMainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == 0;
            return 1;
        }
    }
    return 0;
}
} // namespace

juce::File fileContainingAddress (const void* address)
{
    Dl_info info {};
    // A zero return means no loaded object contains the address.
    if (dladdr (address, &info) == 0)
        return {};

    ObjectSearch search;
    search.address = reinterpret_cast<uintptr_t> (address);
    dl_iterate_phdr (findObject, &search);

    if (search.found && search.isMainProgram)
    {
        const auto exe = juce::File ("/proc/self/exe").getLinkedTarget();
        // A result still equal to /proc/self/exe means the link was not resolved, so it is
        // rejected.
        return exe.existsAsFile() && exe.getFullPathName() != "/proc/self/exe" ? exe : juce::File();
    }

    if (info.dli_fname == nullptr || info.dli_fname[0] == 0)
        return {};

    const auto name = juce::String::fromUTF8 (info.dli_fname);
    // A relative name is resolved against the current working directory.
    const auto file = juce::File::isAbsolutePath (name) ? juce::File (name)
                                                        : juce::File::getCurrentWorkingDirectory().getChildFile (name);
    return file.existsAsFile() ? file : juce::File();
}
} // namespace gx::packedassets

juce::File gx_source_ownBinary()
{
    // This function's own address lies in the object that this module is linked into.
    return gx::packedassets::fileContainingAddress (reinterpret_cast<const void*> (&gx_source_ownBinary));
}
