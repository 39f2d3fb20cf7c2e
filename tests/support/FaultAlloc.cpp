// The test executable's global allocator: malloc and free, with a failure
// point (platform/Faults.h) before every allocation, so that a test can
// make the N-th allocation of an operation fail. Every form of new and
// delete that pairs with these is replaced, so that the sanitizers see one
// allocator.
#include "platform/Faults.h"

#include <cstdlib>
#include <new>

namespace {

void* Allocate(std::size_t n) {
    if (mwfault::ShouldFail(mwfault::kAlloc)) return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
