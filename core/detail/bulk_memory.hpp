#pragma once
// Storage for the large flat arrays of models (term maps, packed matrices).

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace libtarro::detail {

/// malloc'ed storage for `bytes` bytes; free with std::free. Blocks of 8 MiB
/// and more are 2 MiB aligned and advised for huge pages: filling a fresh
/// large block is otherwise dominated by page faults, one per 4 KiB touched.
/// Throws std::bad_alloc.
inline void* AllocateBulk(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{1} << 21;
    void* block = nullptr;
    if (bytes < 4 * kHugePage) {
        block = std::malloc(bytes == 0 ? 1 : bytes);
    } else {
        std::size_t const rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);  // advice only
#endif
    }
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace libtarro::detail
