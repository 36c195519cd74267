// Benchmarks only: caps the CPU tier that the engine's factory builds for, so
// one machine can time the whole plug-in on every tier up to its own.
//
//   ZR_BENCH_MAX_TIER=4 build/release/bench/bench_plugin    # AVX2 models at most
//
// The program is linked with --wrap on detectIsaTier (see plugin.cmake): every
// call the engine makes lands here. Without the variable nothing changes.

#include "engine/IsaTier.h"

#include <algorithm>
#include <cstdlib>

using keldane_neural::IsaTier;

extern "C" IsaTier __real__ZN14keldane_neural13detectIsaTierEv();

extern "C" IsaTier __wrap__ZN14keldane_neural13detectIsaTierEv()
{
    const IsaTier detected = __real__ZN14keldane_neural13detectIsaTierEv();
    const char* cap = std::getenv ("ZR_BENCH_MAX_TIER");
    if (cap == nullptr || *cap < '0' || *cap > '5' || cap[1] != '\0')
        return detected;
    return static_cast<IsaTier> (std::min (static_cast<int> (detected), *cap - '0'));
}
