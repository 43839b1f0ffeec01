#pragma once

// Counts every heap allocation of the program, for benchmarks that show a
// path does not allocate. Include it in exactly one file of a benchmark
// program: it replaces the global operator new and delete.

#include <atomic>
#include <cstdlib>
#include <new>

namespace olvobench {
inline std::atomic<long long> g_allocationCount{0};
// Allocations so far.
inline long long allocations() { return g_allocationCount.load(std::memory_order_relaxed); }
} // namespace olvobench

void* operator new(std::size_t n)
{
    olvobench::g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
