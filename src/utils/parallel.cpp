#include "utils/parallel.h"

#include <dlfcn.h>
#include <omp.h>

namespace mivo {

namespace {

// OpenBLAS sums in an order that depends on its thread count (dot products,
// matrix products, dense solves), and that count is one setting of the
// whole process. It is set to one thread once, when the library is loaded,
// and never changed: then no result depends on how many workers a study
// runs or on what another thread runs beside it. The studies spread their
// own work over threads. Without OpenBLAS (another BLAS) nothing is done.
[[maybe_unused]] const bool kBlasOnOneThread = [] {
    auto set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    if (set) set(1);
    return set != nullptr;
}();

}  // namespace

unsigned hardware_threads() {
    static const unsigned count = [] {
        const unsigned reported = std::thread::hardware_concurrency();
        return reported == 0 ? 8u : reported;
    }();
    return count;
}

std::deque<Batch> split_into_batches(const std::vector<uint64_t>& indices, unsigned n) {
    if (n == 0) n = hardware_threads();
    const size_t length = indices.size();
    std::deque<Batch> batches;
    auto add_batch = [&](size_t from, size_t to) {
        Batch batch;
        batch.indices.assign(indices.begin() + static_cast<std::ptrdiff_t>(from),
                             indices.begin() + static_cast<std::ptrdiff_t>(to));
        batch.positions.reserve(to - from);
        for (size_t p = from; p < to; ++p) batch.positions.push_back(p);
        batches.push_back(std::move(batch));
    };
    if (n == 1) {
        add_batch(0, length);
        return batches;
    }
    size_t count = n;
    size_t size = 1;
    if (length < count)
        count = length;
    else
        size = length / count;
    size_t from = 0;
    for (size_t j = 0; j < count; ++j) {
        const size_t to = (j + 1 == count) ? length : from + size;
        add_batch(from, to);
        from = to;
    }
    return batches;
}

namespace detail {
namespace {
thread_local bool worker_thread = false;
}  // namespace

void enter_worker_thread() {
    worker_thread = true;
    omp_set_num_threads(1);
}

bool in_worker_thread() { return worker_thread; }
}  // namespace detail

bool in_worker_thread() { return detail::in_worker_thread(); }

}  // namespace mivo
