#pragma once
// Storage for a layer's float weights that starts on a 64-byte (cache-line)
// boundary, so the vector tiers' weight loads never straddle two lines. The
// values and their order are those of a plain std::vector<float>.
//
//   AlignedWeights W(rows * columns, 0.0f);   // W.data() % 64 == 0

#include <cstddef>
#include <new>
#include <vector>

namespace keldane_neural::lstm {

template <typename T, std::size_t Alignment>
struct AlignedAllocator
{
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{Alignment}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{Alignment}); }

    template <typename U>
    bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return false;
    }
};

using AlignedWeights = std::vector<float, AlignedAllocator<float, 64>>;

} // namespace keldane_neural::lstm
