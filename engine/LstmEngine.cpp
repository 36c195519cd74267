/*
 * Forwards each engine operation to the held backend after checking for an empty engine, and keeps
 * the two rates the backend does not report: the header rate given at construction and the rate of
 * the latest prepare. The factory builds a loaded engine through the private constructor, and
 * moves hand the backend over and leave the source empty. The convenience overloads turn a single
 * conditioning pointer or a single conditioning value into the count-plus-array form the backend
 * takes.
 */
#include "engine/LstmEngine.h"

#include <cmath>
#include <limits>
#include <utility>

namespace keldane_neural::lstm {

// Gives the prewarm length: 48000 gives 24000, and 44101 gives 22050.5, truncated to 22050; a
// negative rate gives a negative count, clamped at the int minimum.
int halfSecondFrames(double sampleRate) noexcept
{
    const double frames = sampleRate * 0.5;
    if (std::isnan(frames))
        return 0;
    if (frames >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (frames <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(frames);
}

LstmEngine::LstmEngine(std::unique_ptr<LstmBackend> loaded, double networkRate) noexcept
    : backend(std::move(loaded)), modelRate(networkRate)
{
}

LstmEngine::~LstmEngine()
{
    backend.reset();
}

// The move empties the source's backend pointer, but its rates are copied and stay as they were.
LstmEngine::LstmEngine(LstmEngine&& other) noexcept
    : backend(std::move(other.backend)), modelRate(other.modelRate), preparedRate(other.preparedRate)
{
}

LstmEngine& LstmEngine::operator=(LstmEngine&& other) noexcept
{
    if (this == &other)
        return *this;
    // The old backend is held aside and destroyed only after this engine has taken the other's;
    // the self-check above keeps a self-move from destroying the only backend.
    std::unique_ptr<LstmBackend> previous = std::move(backend);
    backend = std::move(other.backend);
    previous.reset();
    modelRate = other.modelRate;
    preparedRate = other.preparedRate;
    return *this;
}

// Operations on an empty engine are outside the contract; they do nothing and
// the queries answer as for no network.

void LstmEngine::prepare(int maxBlock, double rate)
{
    if (! backend)
        return;
    // Recorded before forwarding so that sampleRate and prewarmSamples follow the latest prepare;
    // an empty engine keeps its earlier rate.
    preparedRate = rate;
    backend->prepare(maxBlock, rate);
}

void LstmEngine::process(const float* in, float* out, int n) noexcept
{
    if (backend)
        backend->process(in, nullptr, 0, out, n);
}

void LstmEngine::process(const float* in, const float* cond, float* out, int n) noexcept
{
    if (! backend)
        return;
    // The one-element array gives the backend its pointer-to-pointers form; with a null cond the
    // count is 0, so the backend reads the channel as 0 and does not read the array.
    const float* const channels[1] = { cond };
    backend->process(in, channels, cond != nullptr ? 1 : 0, out, n);
}

void LstmEngine::process(const float* in, const float* const* cond, int nCond, float* out, int n) noexcept
{
    if (backend)
        backend->process(in, cond, nCond, out, n);
}

void LstmEngine::settle(int n)
{
    if (backend)
        backend->settle(nullptr, 0, n);
}

void LstmEngine::settle(const float* cond, int nCond, int n)
{
    if (backend)
        backend->settle(cond, nCond, n);
}

void LstmEngine::settleFast(float value)
{
    if (! backend)
        return;
    // Conditioning channels are the inputs after the audio sample: inChannels 3 gives k = 2 and
    // values {value, value}, while inChannels 1 or less gives k = 0 and no array.
    const int k = (backend->inChannels() > 1 ? backend->inChannels() : 1) - 1;
    if (k == 0)
    {
        backend->settleFast(nullptr, 0, 0.0f);
        return;
    }
    // This vector makes settleFast(float) allocate on every call with conditioning channels; audio
    // stays held at 0.
    const std::vector<float> values(static_cast<std::size_t>(k), value);
    backend->settleFast(values.data(), k, 0.0f);
}

void LstmEngine::settleFast(const float* cond, int nCond)
{
    if (backend)
        backend->settleFast(cond, nCond, 0.0f);
}

void LstmEngine::settleFastAt(float x, const float* cond, int nCond)
{
    if (backend)
        backend->settleFast(cond, nCond, x);
}

void LstmEngine::setDcBlockEnabled(bool on) noexcept
{
    if (backend)
        backend->setDcBlockEnabled(on);
}

void LstmEngine::setPreciseMath(bool on) noexcept
{
    if (backend)
        backend->setPreciseMath(on);
}

LstmState LstmEngine::saveState() const
{
    // An empty engine answers with an empty state whose sizes are 0.
    return backend ? backend->saveState() : LstmState {};
}

bool LstmEngine::restoreState(const LstmState& state) noexcept
{
    return backend ? backend->restoreState(state) : false;
}

int LstmEngine::inChannels() const noexcept { return backend ? backend->inChannels() : 0; }
int LstmEngine::hiddenSize() const noexcept { return backend ? backend->hiddenSize() : 0; }
int LstmEngine::numLayers() const noexcept { return backend ? backend->numLayers() : 0; }
IsaTier LstmEngine::tier() const noexcept { return backend ? backend->tier() : IsaTier::Baseline; }
bool LstmEngine::compiledShape() const noexcept { return backend ? backend->compiledShape() : false; }
bool LstmEngine::hasSkip() const noexcept { return backend ? backend->hasSkip() : false; }

int LstmEngine::prewarmSamples() const noexcept
{
    // Reads preparedRate, so before any prepare it answers 24000 from the default 48000, even on
    // an empty engine.
    return halfSecondFrames(preparedRate);
}

} // namespace keldane_neural::lstm
