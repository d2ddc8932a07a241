/*
 * Routes the global new operators through one function that notes the largest request and then
 * calls malloc; the delete operators hand the block to free.
 */
#include "base/tests/CountingAllocator.h"

#include <cstdlib>
#include <new>

std::atomic<size_t> basetest::g_nLargestAllocation{0};

namespace {
void* Allocate(size_t n) {
    size_t nLargest = basetest::g_nLargestAllocation;
    // A failed exchange reloads nLargest, so the loop ends once this size is stored or another
    // thread's is as large.
    while (n > nLargest && !basetest::g_nLargestAllocation.compare_exchange_weak(nLargest, n)) {}
    // malloc(0) may return null, which new must not.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateOrNull(size_t n) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
