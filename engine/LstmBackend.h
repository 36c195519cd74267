#pragma once
// The interface behind which an LstmEngine holds its network.
//
// One implementation exists per model type: BackendImpl<Model> (BackendImpl.h).
// The engine forwards its operations here unchanged.
//
// `cond` means two things:
//   - process: nCond pointers, each to n per-sample conditioning values;
//   - settle / settleFast: nCond constant conditioning values.
// A conditioning channel that is not supplied reads 0.

#include "engine/IsaTier.h"
#include "engine/LstmTypes.h"

namespace keldane_neural::lstm {

class LstmBackend
{
public:
    virtual ~LstmBackend() = default;

    /// Fixes the largest block and the rate, sets the 10 Hz DC-blocker pole,
    /// clears the DC memory and sizes the frame buffer; h and c stay. Allocates.
    virtual void prepare(int maxBlock, double sampleRate) = 0;

    /// Runs n samples; `in` and `out` may be the same array. Allocates nothing.
    virtual void process(const float* in, const float* const* cond, int nCond, float* out, int n) noexcept = 0;

    /// From a zero state, runs n frames of audio 0 with the conditioning held
    /// (n < 0: half a second). Does nothing before prepare.
    virtual void settle(const float* cond, int nCond, int n) = 0;

    /// Puts the network into its steady state under audio held at x and the
    /// conditioning held; falls back to a half-second settle when a solve fails.
    virtual void settleFast(const float* cond, int nCond, float x) = 0;

    virtual void setDcBlockEnabled(bool on) noexcept = 0;
    virtual void setPreciseMath(bool on) noexcept = 0;

    virtual LstmState saveState() const = 0;

    /// False, with nothing changed, unless the state has this network's shape.
    virtual bool restoreState(const LstmState& state) noexcept = 0;

    virtual int inChannels() const noexcept = 0;
    virtual int hiddenSize() const noexcept = 0;
    virtual int numLayers() const noexcept = 0;
    virtual IsaTier tier() const noexcept = 0;
    virtual bool compiledShape() const noexcept = 0;
    virtual bool hasSkip() const noexcept = 0;
};

} // namespace keldane_neural::lstm
