#pragma once
// Zero-filled storage for large result blocks that are mostly never
// written: the whole pages of the block are handed back to the kernel, which
// maps them to zeros on demand, instead of being cleared (and faulted in) one
// by one. A block that is then read costs a read of zero pages; one that is
// never touched costs nothing.

#include <cstddef>

namespace mivo {

// Sets bytes bytes at data to zero; the whole pages inside a large block are
// discarded rather than written (Linux, private anonymous memory; anything
// else is cleared by memset).
void zero_fill_lazily(void* data, size_t bytes);

// Asks for huge pages behind the whole pages of a large block about to be
// written in full: far fewer page faults than one per 4 KiB page. A hint
// only; nothing changes where the system gives none.
void advise_huge_pages(void* data, size_t bytes);

// The same, and the pages then mapped at once by the kernel, for a block
// about to be written in full by several threads: on a virtual machine first
// touches cost far more than the writes (one call maps several GB/s, faults
// taken by the writers a fraction of that). A block of many huge pages is
// mapped in slices on up to `threads` threads, since the kernel clears each
// page on the thread that maps it and one thread alone is bound by that
// clearing. A hint only, like the above.
void populate_huge_pages(void* data, size_t bytes, unsigned threads = 1);

// m = zeros(rows, cols) through zero_fill_lazily.
template <typename M>
void lazy_zeros(M& m, size_t rows, size_t cols) {
    m.set_size(rows, cols);
    zero_fill_lazily(m.memptr(), sizeof(*m.memptr()) * m.n_elem);
}

}  // namespace mivo
