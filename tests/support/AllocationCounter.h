#pragma once

#include <cstdint>
#include <ostream>

// The test binary replaces the global operator new and delete and the C allocation
// functions, and intercepts the pthread mutex and rwlock acquisitions. Outside a
// ScopedAllocationCounter they only forward; inside one, every call made by the thread
// that owns the scope is counted. Other threads are never counted.
namespace kavex::test
{
// False in a sanitizer build, whose runtime owns these functions: nothing is counted
// there, and tests that rely on the counts skip.
bool isAllocationCountingAvailable() noexcept;

struct AllocationCounts
{
    std::int64_t allocations = 0;   // operator new, malloc, calloc, realloc and the aligned forms
    std::int64_t deallocations = 0; // operator delete and free of a non-null pointer
    std::int64_t locks = 0;         // mutex locks and trylocks, rwlock read and write locks

    AllocationCounts& operator+= (const AllocationCounts& other) noexcept;
    bool isZero() const noexcept { return allocations == 0 && deallocations == 0 && locks == 0; }
};

std::ostream& operator<< (std::ostream& stream, const AllocationCounts& counts);

// Counts what the calling thread allocates, frees and locks while it lives. Scopes nest;
// each reports what happened since it was opened. Reading the counts neither allocates
// nor locks, so it may be done inside the scope.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    AllocationCounts getCounts() const noexcept;

private:
    const AllocationCounts countsAtStart;
};
} // namespace kavex::test
