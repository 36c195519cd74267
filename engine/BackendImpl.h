#pragma once
// BackendImpl<Model>: puts one model type behind LstmBackend.
//
// The adaptor builds the model's interleaved input frames, adds the audio input
// to the output when the network has a skip connection, fixes the settling
// constants (12 Newton iterations, tolerance 1e-5), checks a state's shape
// before restoring it and answers the shape queries. Models never carry a skip
// of their own: it belongs here.
//
// What a Model must offer (all in namespace keldane_neural::lstm):
//   void prepare(int maxBlock, double sampleRate);
//   void process(const float* frames, float* out, int n) noexcept;  // n frames of In floats
//   void settleWith(const float* cond, int nCond, int n, float x);
//   void settleFastWith(const float* cond, int nCond, int maxIter, float tol, float x);
//   LstmState saveState() const;
//   bool restoreState(const LstmState& state) noexcept;
//   void setDcBlockEnabled(bool on) noexcept;
//   void setPreciseMath(bool on) noexcept;
// and its shape, either as compile-time constants
//   static constexpr int kInputSize, kHiddenSize, kNumLayers; static constexpr IsaTier kTier;
// (a compiled fixed-shape model) or as the run-time fields `inputSize`,
// `hiddenSize` and `layers` of DynamicLstmModel. A free function
//   void loadLstmWeights(Model& model, const std::vector<float>& weights, LstmState& initial);
// found by argument-dependent lookup unpacks the flat weight layout
// (LstmTypes.h) and fills `initial` with h0 and c0; makeLoadedBackend() uses it.
//
//   auto backend = makeLoadedBackend<LstmModel<1, 8, 1, IsaTier::Baseline>>(info, weights);

#include "engine/LstmBackend.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace keldane_neural::lstm {

/// A model whose shape is fixed at compile time.
template <class Model>
concept CompiledLstmModel = requires {
    { Model::kInputSize } -> std::convertible_to<int>;
    { Model::kHiddenSize } -> std::convertible_to<int>;
    { Model::kNumLayers } -> std::convertible_to<int>;
    { Model::kTier } -> std::convertible_to<IsaTier>;
};

template <class Model>
class BackendImpl final : public LstmBackend
{
public:
    /// Constructs the model from `args`; everything else starts empty.
    template <class... Args>
    explicit BackendImpl(Args&&... args) : model(std::forward<Args>(args)...)
    {
    }

    /// A model that refuses the arguments (its prepare returns false) has
    /// changed nothing, and the adaptor then keeps its buffer as it was.
    void prepare(int maxBlock, double sampleRate) override
    {
        if constexpr (std::same_as<decltype(model.prepare(maxBlock, sampleRate)), bool>)
        {
            if (!model.prepare(maxBlock, sampleRate))
                return;
        }
        else
            model.prepare(maxBlock, sampleRate);
        const auto frames = static_cast<std::size_t>(std::max(maxBlock, 0));
        const auto in = static_cast<std::size_t>(inChannels());
        if (in >= 2)
            buffer.assign(in * frames, 0.0f);
        else if (skip)
            buffer.assign(frames, 0.0f);
    }

    /// A block longer than the prepared size runs in prepared-size chunks, which
    /// gives the same output (the model is block-split invariant) without
    /// writing past the buffer.
    void process(const float* in, const float* const* cond, int nCond, float* out, int n) noexcept override
    {
        if (n <= 0)
            return;
        const int channels = inChannels();
        if (channels == 1 && ! skip)
        {
            model.process(in, out, n);
            return;
        }
        const int chunk = static_cast<int>(std::min<std::size_t>(buffer.size() / static_cast<std::size_t>(channels),
                                                                 static_cast<std::size_t>(n)));
        if (chunk <= 0)
            return;
        for (int start = 0; start < n; start += chunk)
        {
            const int len = std::min(chunk, n - start);
            processChunk(in + start, cond, nCond, start, out + start, len, channels);
        }
    }

    void settle(const float* cond, int nCond, int n) override { model.settleWith(cond, nCond, n, 0.0f); }

    void settleFast(const float* cond, int nCond, float x) override
    {
        model.settleFastWith(cond, nCond, kSettleIterations, kSettleTolerance, x);
    }

    void setDcBlockEnabled(bool on) noexcept override { model.setDcBlockEnabled(on); }
    void setPreciseMath(bool on) noexcept override { model.setPreciseMath(on); }

    LstmState saveState() const override { return model.saveState(); }

    /// The model tests hiddenSize, numLayers and both vector lengths, in that
    /// order, before it copies anything.
    bool restoreState(const LstmState& state) noexcept override { return model.restoreState(state); }

    int inChannels() const noexcept override
    {
        if constexpr (CompiledLstmModel<Model>)
            return Model::kInputSize;
        else
            return model.inputSize;
    }

    int hiddenSize() const noexcept override
    {
        if constexpr (CompiledLstmModel<Model>)
            return Model::kHiddenSize;
        else
            return model.hiddenSize;
    }

    int numLayers() const noexcept override
    {
        if constexpr (CompiledLstmModel<Model>)
            return Model::kNumLayers;
        else
            return static_cast<int>(model.layers.size());
    }

    IsaTier tier() const noexcept override
    {
        if constexpr (CompiledLstmModel<Model>)
            return Model::kTier;
        else
            return IsaTier::Baseline;
    }

    bool compiledShape() const noexcept override { return CompiledLstmModel<Model>; }
    bool hasSkip() const noexcept override { return skip; }

    static constexpr int kSettleIterations = 12;
    static constexpr float kSettleTolerance = 1e-5f;

    Model model;                ///< the network
    LstmState initial;          ///< h0 and c0 stored with the weights, restored at load
    bool skip = false;          ///< add the input sample to every output
    std::vector<float> buffer;  ///< input copy (In = 1 with skip) or interleaved frames (In >= 2)

private:
    // One chunk of at most buffer-size frames; `offset` is the chunk's first
    // sample within the caller's conditioning arrays.
    void processChunk(const float* in, const float* const* cond, int nCond, int offset, float* out, int n,
                      int channels) noexcept
    {
        float* frames = buffer.data();
        if (channels == 1)
        {
            std::copy(in, in + n, frames);
            model.process(in, out, n);
            for (int i = 0; i < n; ++i)
                out[i] = frames[i] + out[i];
            return;
        }
        const auto stride = static_cast<std::size_t>(channels);
        for (int i = 0; i < n; ++i)
        {
            float* frame = frames + static_cast<std::size_t>(i) * stride;
            frame[0] = in[i];
            for (int j = 1; j < channels; ++j)
            {
                const float* channel = (cond != nullptr && j <= nCond) ? cond[j - 1] : nullptr;
                frame[j] = channel != nullptr ? channel[offset + i] : 0.0f;
            }
        }
        model.process(frames, out, n);
        if (skip)
            for (int i = 0; i < n; ++i)
                out[i] = frames[static_cast<std::size_t>(i) * stride] + out[i];
    }
};

/// Builds the adaptor for Model (constructed from `args`), unpacks the weights
/// into it with loadLstmWeights, restores the initial state and sets the skip.
/// The caller has matched weights.size() to the shape's weight count.
template <class Model, class... Args>
std::unique_ptr<LstmBackend> makeLoadedBackend(const LstmNamInfo& info, const std::vector<float>& weights,
                                               Args&&... args)
{
    auto impl = std::make_unique<BackendImpl<Model>>(std::forward<Args>(args)...);
    loadLstmWeights(impl->model, weights, impl->initial);
    impl->model.restoreState(impl->initial);
    impl->skip = info.skip;
    return impl;
}

} // namespace keldane_neural::lstm
