#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own entry point (GCC ships no header that declares it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

// Counts the heap blocks that one thread makes and frees while a count runs, through the address sanitizer's hooks:
// for tests whose point is which thread does a large piece of work (copying a body, freeing a model), never how long
// it takes. available() is false in a build without the sanitizer; such a test skips there.
namespace ThreadHeap {

struct Counts {
    long long allocations = 0;
    long long frees = 0;
    std::size_t largest = 0; // the largest single allocation
};

namespace detail {
// In the executable's own thread storage: reading it allocates nothing, even inside the allocator.
inline thread_local bool counted __attribute__((tls_model("initial-exec"))) = false;
inline std::atomic<long long> allocations{0};
inline std::atomic<long long> frees{0};
inline std::atomic<std::size_t> largest{0};

inline void onAllocation(const volatile void*, std::size_t size)
{
    if (!counted)
        return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (size > largest.load(std::memory_order_relaxed))
        largest.store(size, std::memory_order_relaxed);
}

inline void onFree(const volatile void*)
{
    if (counted)
        frees.fetch_add(1, std::memory_order_relaxed);
}
} // namespace detail

inline bool available()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// Counts the calling thread's blocks from now on, from zero.
inline void start()
{
#if defined(__SANITIZE_ADDRESS__)
    [[maybe_unused]] static const int installed =
        __sanitizer_install_malloc_and_free_hooks(&detail::onAllocation, &detail::onFree);
#endif
    detail::allocations = 0;
    detail::frees = 0;
    detail::largest = 0;
    detail::counted = true;
}

inline Counts stop()
{
    detail::counted = false;
    return {detail::allocations.load(), detail::frees.load(), detail::largest.load()};
}

} // namespace ThreadHeap
