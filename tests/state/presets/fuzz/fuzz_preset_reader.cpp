// Fuzzes the preset reader: sniffing, XML and binary parsing, and validation.

#include "PresetStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Static, so the store is built once and reused for every input.
    static const keldane::PresetStore store ([] {
        keldane::PresetSpec spec;
        spec.vendor = "Keldane";
        spec.product = "Zorelle Ririv";
        spec.shortName = "ZOR";
        spec.extension = ".zorpreset";
        spec.dataDir = juce::File ("/nonexistent");
        return spec;
    }());

    const auto result = store.validate (keldane::PresetStore::parse (data, size));
    // An ok code with no payload breaks the reader's contract, so the trap turns it into a crash
    // the fuzzer reports.
    if (result.code == keldane::PresetReadResult::ok && ! result.payload.isValid())
        __builtin_trap();
    return 0;
}
