#pragma once

/**
    Counts heap allocations, so a test can show that code allocates nothing.

        zr_test::AllocationCounter counter;
        engine.process (block);
        EXPECT_EQ (counter.count(), 0);

    Only in test programs registered with COUNTS_ALLOCATIONS (tests/CMakeLists.txt):
    AllocationCounter.cpp replaces the global operator new (each program that does so
    is a program of its own). In a sanitizer build the sanitizer's runtime owns the
    allocator: there every allocation, malloc included, is counted through its hook.
*/
namespace zr_test
{

/** Allocations made so far by every thread of the program. */
long allocationsByAllThreads() noexcept;

/** Allocations made so far by the calling thread. */
long allocationsByThisThread() noexcept;

/** The allocations made during its lifetime: by every thread, or by the thread that made it. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept : all (allocationsByAllThreads()), mine (allocationsByThisThread()) {}

    long count() const noexcept { return allocationsByAllThreads() - all; }
    long countOnThisThread() const noexcept { return allocationsByThisThread() - mine; }

private:
    long all, mine;
};

} // namespace zr_test
