#include "utils/lazy_zeros.h"

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mivo {

namespace {

// Below this the pages are cleared: discarding them would cost a system
// call and as many faults later.
constexpr size_t kLazyBytes = size_t{1} << 20;

}  // namespace

void zero_fill_lazily(void* data, size_t bytes) {
    if (bytes == 0) return;
    auto* p = static_cast<unsigned char*>(data);
#if defined(__linux__)
    if (bytes >= kLazyBytes) {
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<uintptr_t>(p);
        const uintptr_t first = (begin + page - 1) / page * page;
        const uintptr_t last = (begin + bytes) / page * page;
        // The block's own whole pages only: the allocator's records before
        // and after it stay untouched. On failure (locked or huge-page
        // memory) they are cleared instead.
        if (page > 0 && first < last &&
            madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
            std::memset(p, 0, first - begin);
            std::memset(reinterpret_cast<void*>(last), 0, begin + bytes - last);
            return;
        }
    }
#endif
    std::memset(p, 0, bytes);
}

void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLazyBytes) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = (begin + bytes) / page * page;
    if (page > 0 && first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populate_huge_pages(void* data, size_t bytes) {
    advise_huge_pages(data, bytes);
#if defined(__linux__)
    // Not in the headers of older C libraries; older kernels refuse it
    // (EINVAL) and the pages then fault in as they are written.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    if (bytes < kLazyBytes) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = (begin + bytes) / page * page;
    if (page > 0 && first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

}  // namespace mivo
