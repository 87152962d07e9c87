#include "utils/lazy_zeros.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "utils/parallel.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mivo {

namespace {

// Below this the pages are cleared: discarding them would cost a system
// call and as many faults later.
constexpr size_t kLazyBytes = size_t{1} << 20;

// The huge page size of x86-64 and of most ARM kernels: slices of a block
// mapped on several threads start on its multiples (a slice's start elsewhere
// only splits one huge page between two threads).
constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
// The least a thread is given to map.
constexpr uintptr_t kSliceBytes = uintptr_t{32} << 20;

#if defined(__linux__)
// The whole pages inside a block, [first, last); empty when it holds none.
// The allocator's records before and after the block stay outside.
struct WholePages {
    uintptr_t first = 0, last = 0;
    bool empty() const { return first >= last; }
};

WholePages whole_pages(const void* data, size_t bytes) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0) return {};
    const auto begin = reinterpret_cast<uintptr_t>(data);
    return {(begin + page - 1) / page * page, (begin + bytes) / page * page};
}
#endif

}  // namespace

void zero_fill_lazily(void* data, size_t bytes) {
    if (bytes == 0) return;
    auto* p = static_cast<unsigned char*>(data);
#if defined(__linux__)
    if (bytes >= kLazyBytes) {
        // The block's own whole pages only; on failure (locked or huge-page
        // memory) they are cleared instead.
        const WholePages pages = whole_pages(p, bytes);
        const auto begin = reinterpret_cast<uintptr_t>(p);
        if (!pages.empty() &&
            madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_DONTNEED) == 0) {
            std::memset(p, 0, pages.first - begin);
            std::memset(reinterpret_cast<void*>(pages.last), 0, begin + bytes - pages.last);
            return;
        }
    }
#endif
    std::memset(p, 0, bytes);
}

void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLazyBytes) return;
    const WholePages pages = whole_pages(data, bytes);
    if (!pages.empty()) madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populate_huge_pages(void* data, size_t bytes, unsigned threads) {
    advise_huge_pages(data, bytes);
#if defined(__linux__)
    // Not in the headers of older C libraries; older kernels refuse it
    // (EINVAL) and the pages then fault in as they are written.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    if (bytes < kLazyBytes) return;
    const WholePages pages = whole_pages(data, bytes);
    if (pages.empty()) return;
    const uintptr_t first = pages.first, last = pages.last;
    // Slices of whole huge pages, at least kSliceBytes each, so that a
    // thread's start is paid for by the pages it clears.
    const uintptr_t length = last - first;
    if (in_worker_thread()) threads = 1;
    const auto slices =
        static_cast<unsigned>(std::clamp<uintptr_t>(length / kSliceBytes, 1, std::max(threads, 1U)));
    if (slices == 1) {
        madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
        return;
    }
    const uintptr_t share = length / slices;
    const auto edge = [&](unsigned i) -> uintptr_t {
        if (i == 0) return first;
        if (i == slices) return last;
        return std::min(last, (first + i * share + kHugePage - 1) / kHugePage * kHugePage);
    };
    ParallelFor<unsigned>(
        0, slices,
        [&](unsigned i) {
            const uintptr_t a = edge(i), b = edge(i + 1);
            if (a < b) madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);
        },
        slices);
#else
    (void)threads;
#endif
}

}  // namespace mivo
