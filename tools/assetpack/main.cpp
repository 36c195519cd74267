// zr_assetpack: writes an asset pack from files, with the program's compiled-in key.
//
//   zr_assetpack <output.pak> <file or folder>...
//
// A folder contributes every file directly inside it; each entry is named by its
// file name. Entries are stored sorted by name, so the same inputs give the same
// pack. The written pack is read back with CRC checks before the tool succeeds.

#include "gantrix_packedassets/AssetKey.h"
#include "gantrix_packedassets/PackFormat.h"
#include "gantrix_packedassets/PackedAssetSource.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <map>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: zr_assetpack <output.pak> <file or folder>...\n";
        return 2;
    }

    std::map<std::string, juce::File> inputs;
    for (int i = 2; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i]));
        juce::Array<juce::File> files;
        if (path.isDirectory())
            files = path.findChildFiles (juce::File::findFiles, false);
        else if (path.existsAsFile())
            files.add (path);
        else
        {
            std::cerr << "zr_assetpack: no such file " << path.getFullPathName() << "\n";
            return 1;
        }

        for (const auto& f : files)
        {
            const auto name = f.getFileName().toStdString();
            if (inputs.count (name) != 0)
            {
                std::cerr << "zr_assetpack: two inputs named " << name << "\n";
                return 1;
            }
            inputs[name] = f;
        }
    }

    std::vector<gx::packedassets::InputEntry> entries;
    for (const auto& [name, file] : inputs)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
        {
            std::cerr << "zr_assetpack: cannot read " << file.getFullPathName() << "\n";
            return 1;
        }
        const auto* p = static_cast<const uint8_t*> (data.getData());
        entries.push_back ({ name, std::vector<uint8_t> (p, p + data.getSize()) });
    }

    const auto key = gx::packedassets::compiledInKey();
    const auto bytes = gx::packedassets::pack (entries, key);
    if (bytes.empty())
    {
        std::cerr << "zr_assetpack: the inputs do not fit the pack format\n";
        return 1;
    }

    const gx::packedassets::PackedAssetSource check (bytes, key, true);
    for (const auto& e : entries)
        if (check.getBytes (e.name) != e.data)
        {
            std::cerr << "zr_assetpack: read-back of " << e.name << " failed\n";
            return 1;
        }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    output.getParentDirectory().createDirectory();
    const auto temp = output.getSiblingFile (output.getFileName() + ".part");
    if (! temp.replaceWithData (bytes.data(), bytes.size()) || ! temp.moveFileTo (output))
    {
        std::cerr << "zr_assetpack: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "zr_assetpack: " << entries.size() << " entries, " << bytes.size() << " bytes\n";
    return 0;
}
