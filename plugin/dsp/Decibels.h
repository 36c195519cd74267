#pragma once

// Level conversions shared by the audio path.
//
//   float g = keldane::dbToGain (-6.0f);                  // 0.501; -100 dB and below: 0
//   double d = keldane::dbToGain (x, -std::numeric_limits<double>::infinity()); // no silence floor

#include <cmath>

namespace keldane
{

/** 10^(dB/20), computed in T; at or below `silenceDb` the gain is exactly 0. */
template <typename T>
inline T dbToGain (T db, T silenceDb = T (-100)) noexcept
{
    return db > silenceDb ? std::pow (T (10), db / T (20)) : T (0);
}

} // namespace keldane
