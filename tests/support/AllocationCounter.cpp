/*
 * Counts heap allocations in a process-wide atomic total and a separate per-thread total, so a
 * test can check that code allocates nothing. Under AddressSanitizer or ThreadSanitizer the
 * sanitizer already owns the allocator, so a malloc hook does the counting. Otherwise every global
 * operator new is replaced with a malloc-based version that counts, and every operator delete
 * frees with std::free.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // Clang reports sanitizers through __has_feature; GCC defines the macros checked below.
  #define ZR_SANITIZER_OWNS_ALLOCATOR 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZR_SANITIZER_OWNS_ALLOCATOR 1
#endif

namespace
{
// Relaxed order is enough, because the total is only read as a count and orders no other memory.
std::atomic<long> allAllocations { 0 };
// Kept per thread so a test can ignore allocations made by other threads.
thread_local long threadAllocations = 0;

void noteAllocation() noexcept
{
    allAllocations.fetch_add (1, std::memory_order_relaxed);
    ++threadAllocations;
}
} // namespace

namespace zr_test
{
long allocationsByAllThreads() noexcept { return allAllocations.load (std::memory_order_relaxed); }
long allocationsByThisThread() noexcept { return threadAllocations; }
} // namespace zr_test

#if ZR_SANITIZER_OWNS_ALLOCATOR

// The sanitizers' allocation hook (GCC ships no header declaring it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
// Only allocations are counted; frees are ignored.
void onFree (const volatile void*) {}
// Installed by a namespace-scope initializer during static initialisation, so allocations made
// before it runs are not counted.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

// Every replacement is malloc/free on both sides; GCC cannot see that.
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
 #endif

namespace
{
void* allocate (std::size_t size)
{
    noteAllocation();
    // A request for zero bytes becomes one, so the result is a distinct non-null pointer as
    // operator new requires.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    const auto a = static_cast<std::size_t> (align);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 10 bytes at 64 alignment becomes 64.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null return.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif
