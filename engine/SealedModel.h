#pragma once
// The sealed model container: one network, enciphered.
//
//   const auto key = zor_models::modelKey();
//   std::vector<std::uint8_t> blob = sealed::seal(model, key, sealed::nonceFor("my_model"));
//   std::optional<sealed::Model> back = sealed::unseal(blob.data(), blob.size(), key);
//
// Layout (little-endian), 40 + 4N bytes:
//   0   8  nonce (in clear; seeds the keystream)
//   --- enciphered payload from here (payload offsets) ---
//   0   4  magic            4  1 version (1)       5  1 kind (1 = LSTM)
//   6   1  flags (bit 0: skip)                      7  1 reserved
//   8   2  input size 1..16 10  2 hidden size 1..4096  12 2 layer count 1..64
//   14  2  reserved         16  8 sample rate (double)
//   24  4  weight count N (must match the shape)    28 4N weights (float)
//   28+4N 4 FNV-1a 32 over payload bytes before it, on the plain bytes
// The keystream is xoshiro256** seeded from SplitMix64(nonce) XOR the key,
// warmed up by 16 steps; one output enciphers 8 bytes, low byte first.

#include "engine/LstmTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keldane_neural::sealed {

/// A 256-bit key: four words, word 0 first.
struct Key
{
    std::uint64_t words[4] = { 0, 0, 0, 0 };
    friend bool operator==(const Key&, const Key&) = default;
};

/// The content of one container.
struct Model
{
    std::uint8_t kind = 1; ///< 1 = LSTM, the only kind
    lstm::LstmNamInfo info;
    std::vector<float> weights; ///< flat layout (LstmTypes.h)
};

inline constexpr std::uint32_t kMagic = 0x4C4D5A4Bu; // "KZML" little-endian
inline constexpr std::size_t kContainerOverhead = 40;
inline constexpr int kMaxInputSize = 16;
inline constexpr int kMaxHiddenSize = 4096;
inline constexpr int kMaxLayers = 64;

/// The model in a container, or empty when anything about it is wrong
/// (size, checksum, key, magic, version, kind, shape, weight count).
std::optional<Model> unseal(const std::uint8_t* data, std::size_t size, const Key& key);

/// The container of `model`, or an empty vector when unseal would refuse it
/// (kind other than 1, a size out of range, a weight count that does not match).
std::vector<std::uint8_t> seal(const Model& model, const Key& key, std::uint64_t nonce);

/// The first SplitMix64 output for `seed`.
std::uint64_t keyMask(std::uint64_t seed) noexcept;

/// A nonce from a model name: 64-bit FNV-1a steps over its bytes from the
/// program's own start value.
std::uint64_t nonceFor(std::string_view name) noexcept;
inline constexpr std::uint64_t kNonceStart = 0x5A6F72656C6C654Bull;

/// A key from exactly 64 hexadecimal digits (either case), word 0 first,
/// most significant digit first.
std::optional<Key> parseKeyHex(std::string_view text) noexcept;

/// A kind-1 model from a JSON network text (NAM-style reader first, then the
/// state-dict reader), or empty when neither accepts it. A weight no float can
/// hold is refused and named in `outOfRange` when given (see JsonReaders.h).
std::optional<Model> fromJsonText(const std::string& text, std::string* outOfRange = nullptr);

namespace detail {
/// The container's keystream, exposed for tests.
class Keystream
{
public:
    Keystream(const Key& key, std::uint64_t nonce) noexcept;
    /// XORs the next keystream bytes into `bytes`.
    void apply(std::uint8_t* bytes, std::size_t count) noexcept;
    /// The next generator output.
    std::uint64_t next() noexcept;

private:
    std::uint64_t s[4];
};

std::uint32_t fnv1a32(const std::uint8_t* bytes, std::size_t count) noexcept;
} // namespace detail

} // namespace keldane_neural::sealed
