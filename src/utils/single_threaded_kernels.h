#pragma once
// Holds the calling thread's OpenMP loops (those of the matrix library) at
// one thread for the lifetime of the object, restoring the thread's previous
// count after. OpenMP's thread count is a setting of each thread, so a guard
// changes nothing for any other thread. For studies whose kernels work on
// vectors too small to gain from threads: idle kernel threads spinning
// beside the caller only steal cores.
//
// OpenBLAS is held at one thread for the whole process instead (see
// parallel.cpp): its thread count is a process-wide setting that decides the
// order of its sums, so changing it would let one study change the results
// of another running beside it.

#include <omp.h>

namespace mivo {

class SingleThreadedKernels {
public:
    SingleThreadedKernels() : omp_saved_(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~SingleThreadedKernels() { omp_set_num_threads(omp_saved_); }
    SingleThreadedKernels(const SingleThreadedKernels&) = delete;
    SingleThreadedKernels& operator=(const SingleThreadedKernels&) = delete;

private:
    int omp_saved_;
};

}  // namespace mivo
