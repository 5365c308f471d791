// Advice to the kernel to back a large, not yet written block of memory
// with transparent huge pages, where the system offers them (Linux with
// MADV_HUGEPAGE; a no-op elsewhere). A fresh result of 100 MB otherwise
// costs about 24,000 page faults on its first write, more than the
// arithmetic of the fastest routines; on 2 MiB pages it costs a few hundred.
// Only the 2 MiB-aligned interior of the block is advised, so memory that
// the allocator shares with other objects is left alone, and the advice
// changes where the values live, never what they are.
#ifndef QUORRIN_HOST_HUGE_PAGES_H
#define QUORRIN_HOST_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorrin {

// Blocks below this size gain too little to be worth a system call.
constexpr std::size_t huge_page_threshold = std::size_t(4) << 20;
constexpr std::uintptr_t huge_page_size = std::uintptr_t(2) << 20;

inline void advise_huge_pages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < huge_page_threshold) return;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + huge_page_size - 1) & ~(huge_page_size - 1);
    const std::uintptr_t end = (first + bytes) & ~(huge_page_size - 1);
    // The advice may be refused (a kernel without huge pages, a mode of
    // "never"); the memory is then used as it is.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace quorrin

#endif
