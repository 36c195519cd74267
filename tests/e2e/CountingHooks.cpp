/*
 * Replaces the process's allocation entry points and its pthread lock and wait functions with
 * versions that count, per thread, while a CountingScope is alive. Allocations are counted from
 * every caller. Locks are split by the binary holding the caller's return address: it is the
 * plug-in when that binary's base equals the address given to setPluginAddress. Allocation calls
 * go straight to glibc's __libc_* functions. The real lock functions are looked up once with
 * dlsym/dlvsym during static initialisation. hooksActive() makes one allocation to learn whether
 * the replacement malloc is the one in use.
 */
#include "CountingHooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdlib>

// ZR_E2E_HOOKS is 0 in sanitizer builds, whose runtimes own malloc and the lock
// functions: then nothing is replaced, nothing is counted and hooksActive() is false.
#if ZR_E2E_HOOKS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}
#endif

namespace zr_e2e
{
namespace
{
    // Per thread, so an outside thread allocating or locking never adds to the audio thread's
    // counts.
    thread_local bool counting = false;
    thread_local std::int64_t allocationCount = 0;
    thread_local LockRecord threadLocks;
    // A plain process-wide flag that only ever goes from false to true. It is set by any
    // allocation on any thread, even one made before main().
    bool hooked = false; // set once a hook has run
    // The load base of the plug-in's binary. While it is null, calledFromPlugin() is false and
    // every lock counts as a host lock.
    const void* pluginBase = nullptr;

#if ZR_E2E_HOOKS
    void noteAllocation() noexcept
    {
        hooked = true;
        if (counting)
            ++allocationCount;
    }

    // dladdr finds the loaded object containing the caller's address. The lock is the plug-in's
    // only when that object's base equals pluginBase.
    bool calledFromPlugin (const void* caller) noexcept
    {
        Dl_info info {};
        return pluginBase != nullptr && dladdr (caller, &info) != 0 && info.dli_fbase == pluginBase;
    }

    void noteLock (const void* address, bool isTry, const void* caller) noexcept
    {
        // Outside a scope the hook only forwards, and dladdr is not called.
        if (! counting)
            return;
        auto& r = threadLocks;
        if (! calledFromPlugin (caller))
        {
            ++r.hostLocks;
            return;
        }
        (isTry ? r.pluginTryLocks : r.pluginLocks)++;
        // A linear search over at most 16 entries. Repeat locks of one address count again in the
        // totals but add no new entry.
        for (int i = 0; i < r.pluginDistinct; ++i)
            if (r.pluginAddresses[i] == address)
                return;
        // After 16 distinct addresses, further new ones are still counted in pluginLocks or
        // pluginTryLocks but are not listed.
        if (r.pluginDistinct < LockRecord::maxDistinct)
            r.pluginAddresses[r.pluginDistinct++] = address;
    }

    // RTLD_NEXT gives the definition that follows this program in lookup order, so the replacement
    // can reach the real function instead of calling itself.
    template <typename Fn>
    Fn next (const char* name)
    {
        return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    }

    // Resolved before main(), never on a counted thread.
    using MutexFn = int (*) (pthread_mutex_t*);
    using RwFn = int (*) (pthread_rwlock_t*);
    using CondFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
    using CondTimedFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
    using SemFn = int (*) (sem_t*);

    struct RealFunctions
    {
        MutexFn mutexLock = next<MutexFn> ("pthread_mutex_lock");
        MutexFn mutexTryLock = next<MutexFn> ("pthread_mutex_trylock");
        RwFn rdLock = next<RwFn> ("pthread_rwlock_rdlock");
        RwFn wrLock = next<RwFn> ("pthread_rwlock_wrlock");
        // The versioned lookup chooses the current condition-variable ABI. An unversioned lookup
        // could return an older symbol.
        CondFn condWait = reinterpret_cast<CondFn> (dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
        CondTimedFn condTimedWait = reinterpret_cast<CondTimedFn> (dlvsym (RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
        SemFn semWait = next<SemFn> ("sem_wait");
    };

    // A function-local static, so the table is built on first use, whatever order other static
    // initialisers run in.
    RealFunctions& real()
    {
        static RealFunctions functions;
        return functions;
    }

    // Forces that first use during static initialisation, so no lookup runs inside a counted lock
    // hook.
    [[maybe_unused]] const bool resolvedEarly = (real(), true);
#endif
} // namespace

// Counters are reset on entry, and a scope opened inside another zeroes the counts the outer one
// reads. The outer counting flag is saved here and put back by the destructor.
CountingScope::CountingScope() : previous (counting)
{
    allocationCount = 0;
    threadLocks = {};
    counting = true;
}

CountingScope::~CountingScope()
{
    counting = previous;
}

std::int64_t CountingScope::allocations() const { return allocationCount; }
const LockRecord& CountingScope::lockRecord() const { return threadLocks; }

// Any address inside the plug-in identifies it. If dladdr fails, pluginBase becomes null and no
// lock is attributed to the plug-in.
void setPluginAddress (const void* anyAddressInPlugin)
{
    Dl_info info {};
    pluginBase = dladdr (anyAddressInPlugin, &info) != 0 ? info.dli_fbase : nullptr;
}

bool hooksActive()
{
    // With the hooks linked this call runs noteAllocation() and sets hooked. Without them nothing
    // sets it, so the result stays false.
    void* probe = std::malloc (1);
    std::free (probe);
    return hooked;
}

} // namespace zr_e2e

#if ZR_E2E_HOOKS
using namespace zr_e2e;

extern "C"
{
    void* malloc (size_t n)
    {
        noteAllocation();
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        noteAllocation();
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }

    // Frees are not counted: the scope measures allocations only.
    void free (void* p)
    {
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        noteAllocation();
        // Served by memalign with the same alignment and size.
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        noteAllocation();
        // The alignment must be a multiple of the pointer size and a power of two, e.g. 16 passes
        // while 24 or 4 fail. The failure returns before any memory is taken.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* p = __libc_memalign (alignment, n);
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        // The return address belongs to whoever called pthread_mutex_lock, and noteLock uses it to
        // tell plug-in locks from host locks. Each hook below does the same.
        noteLock (m, false, __builtin_return_address (0));
        return real().mutexLock (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        noteLock (m, true, __builtin_return_address (0));
        return real().mutexTryLock (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteLock (l, false, __builtin_return_address (0));
        return real().rdLock (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteLock (l, false, __builtin_return_address (0));
        return real().wrLock (l);
    }

    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        noteLock (c, false, __builtin_return_address (0));
        return real().condWait (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        noteLock (c, false, __builtin_return_address (0));
        return real().condTimedWait (c, m, t);
    }

    int sem_wait (sem_t* s)
    {
        noteLock (s, false, __builtin_return_address (0));
        return real().semWait (s);
    }
}
#endif
