#pragma once
// LstmEngine: one loaded recurrent network processing one audio channel.
//
//   auto engine = keldane_neural::lstm::LstmEngine::loadFromWeights(info, weights);
//   if (! engine) return;                       // bad header or weight count
//   engine->setDcBlockEnabled(false);
//   engine->prepare(512, 96000.0);
//   engine->settleFast(0.0f);                   // start from the steady state
//   engine->process(in, out, n);                // per block, n <= 512
//
// The engine does no arithmetic: every operation forwards to the backend that
// the factory chose (a compiled fixed-shape model for the CPU tier, or
// DynamicLstmModel for any other shape). It takes no lock and uses no atomic;
// callers serialise all calls on one engine. After prepare, process,
// restoreState, the switches, the queries and moves allocate nothing.

#include "engine/IsaTier.h"
#include "engine/LstmBackend.h"
#include "engine/LstmTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keldane_neural::sealed {
struct Key;
}

namespace keldane_neural::lstm {

class LstmEngine
{
public:
    /// An empty engine: only destruction, moves and prewarmSamples are defined.
    LstmEngine() noexcept = default;
    ~LstmEngine();

    LstmEngine(LstmEngine&& other) noexcept;
    LstmEngine& operator=(LstmEngine&& other) noexcept;
    LstmEngine(const LstmEngine&) = delete;
    LstmEngine& operator=(const LstmEngine&) = delete;

    // ---- Loaders: an engaged result holds a loaded engine; empty on bad input.

    /// The factory: checks the header (input size 1..16, hidden size and layer
    /// count at least 1) and that weights holds exactly the shape's weight count.
    static std::optional<LstmEngine> loadFromWeights(const LstmNamInfo& info, const std::vector<float>& weights);

    /// A JSON model file (NAM-style or state-dict document); files over
    /// kMaxModelFileBytes are refused unread.
    static std::optional<LstmEngine> loadFromFile(const std::string& path);

    /// A JSON model text: the NAM-style reader first, then the state-dict reader.
    static std::optional<LstmEngine> loadFromJsonText(const std::string& text);

    /// A sealed model container.
    static std::optional<LstmEngine> loadSealed(const std::uint8_t* data, std::size_t size,
                                                const sealed::Key& key);

    static constexpr std::uintmax_t kMaxModelFileBytes = 256u * 1024u * 1024u;

    // ---- Operations of a loaded engine.

    void prepare(int maxBlock, double sampleRate);

    void process(const float* in, float* out, int n) noexcept;
    /// One conditioning channel; a null `cond` reads 0.
    void process(const float* in, const float* cond, float* out, int n) noexcept;
    void process(const float* in, const float* const* cond, int nCond, float* out, int n) noexcept;

    /// From zero, n frames of audio 0 (n < 0: half a second at the prepared rate).
    void settle(int n);
    void settle(const float* cond, int nCond, int n);

    /// Steady state under audio 0 with every conditioning channel at `value`.
    void settleFast(float value);
    void settleFast(const float* cond, int nCond);
    /// Steady state under audio held at x.
    void settleFastAt(float x, const float* cond, int nCond);

    void setDcBlockEnabled(bool on) noexcept;
    void setPreciseMath(bool on) noexcept;

    LstmState saveState() const;
    bool restoreState(const LstmState& state) noexcept;

    int inChannels() const noexcept;
    int hiddenSize() const noexcept;
    int numLayers() const noexcept;
    IsaTier tier() const noexcept;
    bool compiledShape() const noexcept;
    bool hasSkip() const noexcept;

    // ---- Defined on every engine.

    /// Half a second of samples at the prepared rate (24000 before prepare).
    int prewarmSamples() const noexcept;

    bool isLoaded() const noexcept { return backend != nullptr; }
    /// The rate the network was made for (from its header).
    double modelSampleRate() const noexcept { return modelRate; }
    /// The rate of the latest prepare (48000 before).
    double sampleRate() const noexcept { return preparedRate; }

private:
    LstmEngine(std::unique_ptr<LstmBackend> loaded, double networkRate) noexcept;

    std::unique_ptr<LstmBackend> backend;
    double modelRate = 48000.0;
    double preparedRate = 48000.0;
};

/// sampleRate * 0.5 truncated toward zero; a NaN gives 0 and values beyond
/// the int range are clamped to it.
int halfSecondFrames(double sampleRate) noexcept;

} // namespace keldane_neural::lstm
