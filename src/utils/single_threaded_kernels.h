#pragma once
// Holds the OpenMP loops of the matrix library and OpenBLAS at one thread
// for the lifetime of the object, restoring the previous counts after. For
// studies whose kernels work on vectors too small to gain from threads: idle
// kernel threads spinning beside the caller only steal cores.

#include <dlfcn.h>
#include <omp.h>

namespace mivo {

class SingleThreadedKernels {
public:
    SingleThreadedKernels() : omp_saved_(omp_get_max_threads()) {
        omp_set_num_threads(1);
        get_ = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
        set_ = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
        if (get_ && set_) {
            blas_saved_ = get_();
            set_(1);
        }
    }
    ~SingleThreadedKernels() {
        if (get_ && set_ && blas_saved_ > 1) set_(blas_saved_);
        omp_set_num_threads(omp_saved_);
    }
    SingleThreadedKernels(const SingleThreadedKernels&) = delete;
    SingleThreadedKernels& operator=(const SingleThreadedKernels&) = delete;

private:
    int omp_saved_;
    int blas_saved_ = 1;
    int (*get_)() = nullptr;
    void (*set_)(int) = nullptr;
};

}  // namespace mivo
