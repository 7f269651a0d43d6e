/*
 * Counts heap allocations, frees and lock calls on each thread by defining the C allocation
 * functions, four pthread lock functions and the global operators new and delete in the
 * executable. Each replacement adds to a thread-local tally while a ScopedAllocationCounter is
 * alive on that thread, then forwards to glibc. A counter notes the running totals when it is
 * created and reports the difference, so the totals are never reset and scopes may nest. Under a
 * sanitizer the replacements are left out, isAllocationCountingAvailable returns false and the
 * counts stay at zero.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own malloc and lock interceptors, which the replacements below would
// displace. The first test reads predefined macros, the second asks __has_feature.
#define KAVEX_SANITIZER_OWNS_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KAVEX_SANITIZER_OWNS_ALLOCATION 1
#endif
#endif

namespace
{
// Trivial, so the executable's thread-local storage holds it without any initialisation
// call: the allocation hooks may run before main and on threads created anywhere.
struct ThreadTally
{
    // The number of live counters on this thread; the hooks count only above zero. Being a number
    // and not a flag, it keeps an outer scope counting after an inner one ends.
    int depth;
    std::int64_t allocations, deallocations, locks;
};

thread_local ThreadTally tally{};
} // namespace

//==============================================================================
namespace kavex::test
{
bool isAllocationCountingAvailable() noexcept
{
#ifdef KAVEX_SANITIZER_OWNS_ALLOCATION
    return false;
#else
    return true;
#endif
}

AllocationCounts& AllocationCounts::operator+= (const AllocationCounts& other) noexcept
{
    allocations += other.allocations;
    deallocations += other.deallocations;
    locks += other.locks;
    return *this;
}

std::ostream& operator<< (std::ostream& stream, const AllocationCounts& counts)
{
    return stream << counts.allocations << " allocations, " << counts.deallocations
                  << " deallocations, " << counts.locks << " locks";
}

namespace
{
AllocationCounts currentThreadCounts() noexcept
{
    AllocationCounts counts;
    counts.allocations = tally.allocations;
    counts.deallocations = tally.deallocations;
    counts.locks = tally.locks;
    return counts;
}
} // namespace

// The depth is thread-local, so a counter must be created, read and destroyed on the same thread.
// Work done on other threads does not appear in its counts.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : countsAtStart (currentThreadCounts())
{
    ++tally.depth;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    --tally.depth;
}

// The totals now less those at the start: 5 allocations then and 8 now give 3. May be called
// repeatedly while the scope is open, and includes what nested scopes saw.
AllocationCounts ScopedAllocationCounter::getCounts() const noexcept
{
    auto counts = currentThreadCounts();
    counts.allocations -= countsAtStart.allocations;
    counts.deallocations -= countsAtStart.deallocations;
    counts.locks -= countsAtStart.locks;
    return counts;
}
} // namespace kavex::test

#ifndef KAVEX_SANITIZER_OWNS_ALLOCATION
//==============================================================================
// glibc's own allocator entry points: the replacements below forward to them, so the
// heap stays glibc's and a pointer from any route may be freed by any other.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void __libc_free (void* pointer);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void* __libc_valloc (std::size_t size);
    void* __libc_pvalloc (std::size_t size);
}

namespace
{
void countAllocation() noexcept
{
    if (tally.depth > 0)
        ++tally.allocations;
}

void countDeallocation (const void* pointer) noexcept
{
    // Freeing a null pointer does nothing, so it is not counted.
    if (pointer != nullptr && tally.depth > 0)
        ++tally.deallocations;
}

void countLock() noexcept
{
    if (tally.depth > 0)
        ++tally.locks;
}

void* allocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    countAllocation();
    // operator new must return a non-null pointer even for zero bytes, so one byte is requested
    // instead.
    const auto bytes = size == 0 ? std::size_t{ 1 } : size;
    // Calls glibc's entry points directly, since going through the malloc below would count the
    // request twice. An alignment of 0, passed by the plain forms of new, takes the first branch;
    // so does any that malloc already meets.
    return alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? __libc_malloc (bytes)
                                                         : __libc_memalign (alignment, bytes);
}

// Follows the standard's loop for operator new: after a failure the new-handler may free memory
// and the request is tried again, and without a handler std::bad_alloc is thrown. Every try counts
// as an allocation.
void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    for (;;)
    {
        if (auto* const pointer = allocateAligned (size, alignment))
            return pointer;

        // Read afresh on each round, because a handler may install another one or remove itself.
        const auto handler = std::get_new_handler();

        if (handler == nullptr)
            throw std::bad_alloc();

        handler();
    }
}

// Goes through the throwing version so that the new-handler gets its turn here too; whatever is
// thrown, by the handler included, becomes a null result.
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocateOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Counts before freeing. __libc_free takes blocks from __libc_malloc and __libc_memalign alike, so
// callers need not say which it was.
void release (void* pointer) noexcept
{
    countDeallocation (pointer);
    __libc_free (pointer);
}

bool isValidMemalignAlignment (std::size_t alignment) noexcept
{
    // A power of two has one bit set, and the mask clears the lowest one: 16 & 15 is 0, but 24 &
    // 23 is 16. Zero would pass that test and is excluded first.
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

//==============================================================================
// The lock functions forward to the next definition, libc's. The pointers are resolved
// before main, so no lookup happens inside a counting scope; a lock taken earlier
// resolves lazily (dlsym takes no lock through these public entry points).
using MutexFunction = int (*) (pthread_mutex_t*);
using RwlockFunction = int (*) (pthread_rwlock_t*);

// Takes no lock of its own: two threads that both find the slot empty look up the same function
// and store the same address. A failed lookup aborts, as there would be nothing to forward to.
template <typename Function>
Function resolveNext (std::atomic<Function>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_acquire);

    if (function == nullptr)
    {
        // RTLD_NEXT passes over the executable's own definition; an ordinary lookup would find the
        // hook, which would then call itself without end.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

        if (function == nullptr)
            std::abort();

        slot.store (function, std::memory_order_release);
    }

    return function;
}

// Constant-initialised, so the slots are already null, not indeterminate, if another object's
// constructor takes a lock before the resolver below has run.
std::atomic<MutexFunction> nextMutexLock{ nullptr }, nextMutexTrylock{ nullptr };
std::atomic<RwlockFunction> nextRwlockRdlock{ nullptr }, nextRwlockWrlock{ nullptr };

const struct ResolveLockFunctionsEarly
{
    ResolveLockFunctionsEarly() noexcept
    {
        resolveNext (nextMutexLock, "pthread_mutex_lock");
        resolveNext (nextMutexTrylock, "pthread_mutex_trylock");
        resolveNext (nextRwlockRdlock, "pthread_rwlock_rdlock");
        resolveNext (nextRwlockWrlock, "pthread_rwlock_wrlock");
    }
} resolveLockFunctionsEarly;
} // namespace

//==============================================================================
// The C allocation functions. Defined in the executable, they take the place of libc's
// for every library the process loads.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        // Counted before forwarding, so a request that fails is counted as well.
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // Counts as one allocation and no deallocation, whether or not the block moves.
        countAllocation();
        return __libc_realloc (pointer, size);
    }

    void* reallocarray (void* pointer, std::size_t count, std::size_t size) noexcept
    {
        std::size_t bytes = 0;

        // A product that wrapped round would give a block far smaller than asked for. On overflow
        // nothing is counted and the old block is left alone.
        if (__builtin_mul_overflow (count, size, &bytes))
        {
            errno = ENOMEM;
            return nullptr;
        }

        // The realloc above does the counting.
        return realloc (pointer, bytes);
    }

    void free (void* pointer) noexcept
    {
        release (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        if (! isValidMemalignAlignment (alignment))
        {
            errno = EINVAL;
            return nullptr;
        }

        // Counted in memalign, so not here; a refused alignment is not counted at all.
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // The alignment must also be a multiple of the pointer size: 4 is a power of two but is
        // refused where pointers have 8 bytes. Errors are returned as codes, and result is written
        // only on success.
        if (! isValidMemalignAlignment (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        auto* const pointer = memalign (alignment, size);

        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        countAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        countAllocation();
        return __libc_pvalloc (size);
    }

    //==============================================================================
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        // Counts the call whether or not the thread has to wait, so an uncontended lock shows up
        // too.
        countLock();
        return resolveNext (nextMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        // An attempt counts even when the mutex is busy and is not taken.
        countLock();
        return resolveNext (nextMutexTrylock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        // Shared locks count the same as exclusive ones. Unlocking is not hooked, so locks is the
        // number of attempts to acquire.
        countLock();
        return resolveNext (nextRwlockRdlock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        countLock();
        return resolveNext (nextRwlockWrlock, "pthread_rwlock_wrlock") (lock);
    }
}

//==============================================================================
// The replaceable global allocation and deallocation functions, every form.
void* operator new (std::size_t size)
{
    // An alignment of 0 means no special request and leads to plain malloc.
    return allocateOrThrow (size, 0);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size, 0);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, 0);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, 0);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    // The compiler picks the align_val_t forms for types aligned beyond the default, so the value
    // is a power of two, as memalign needs.
    return allocateOrThrow (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow (size, static_cast<std::size_t> (alignment));
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, static_cast<std::size_t> (alignment));
}

// Every form of delete ends in release, so a block is counted once whichever form the compiler
// picks.
void operator delete (void* pointer) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer) noexcept
{
    release (pointer);
}
// The nothrow forms are called by the language itself when a constructor throws inside a nothrow
// new-expression.
void operator delete (void* pointer, const std::nothrow_t&) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept
{
    release (pointer);
}
// The size is a hint that glibc does not need, since it keeps the size with the block.
void operator delete (void* pointer, std::size_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::size_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (pointer);
}
// Size and alignment are both ignored: memory from the aligned forms of new goes back through the
// same __libc_free.
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    release (pointer);
}
#endif
