#pragma once

#include "PresetTypes.h"

#include <vector>

/** The product's two built-in preset banks, in display order. Each call builds a fresh list
    over texts that live for the whole process; the processor hands the lists to the library:

        library.addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), keldane::EmptyBank::hide);
        library.addEmbeddedBank ("Artist Presets", zor_artist::factoryPresets(), keldane::EmptyBank::show);

    Folder and preset names are display names (look-alike characters turned back). */
namespace zor_factory
{
/** The 20 factory presets: ten at the top level, then ten in "Instrument". */
std::vector<keldane::EmbeddedPreset> factoryPresets();
} // namespace zor_factory

namespace zor_artist
{
/** The 77 artist presets in nine folders, "Artist 1" to "Artist 9". */
std::vector<keldane::EmbeddedPreset> factoryPresets();
} // namespace zor_artist
