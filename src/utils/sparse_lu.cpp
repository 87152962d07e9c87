#include "utils/sparse_lu.h"

#include <dlfcn.h>

#include <climits>
#include <mutex>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

// Armadillo includes two SuperLU headers inside its own namespace; their
// include guards would hide them from the full SuperLU headers below.
#undef __SUPERLU_SUPERMATRIX
#undef __SUPERLU_ENUM_CONSTS
#include <slu_ddefs.h>
#include <slu_zdefs.h>

namespace mivo {

const char* sparse_lu_status_text(SparseLuStatus status) {
    switch (status) {
        case SparseLuStatus::Ok: return "ok";
        case SparseLuStatus::NotFactorized: return "no factorisation";
        case SparseLuStatus::NotSquare: return "matrix not square";
        case SparseLuStatus::NonFinite: return "matrix not finite";
        case SparseLuStatus::Singular: return "matrix singular";
        case SparseLuStatus::SizeMismatch: return "right-hand side of the wrong size";
    }
    return "unknown";
}

namespace {

template <typename T>
struct SluTraits;

template <>
struct SluTraits<double> {
    using slu_type = double;
    static void create_compcol(SuperMatrix* A, int m, int n, int nnz, slu_type* values, int* rowind, int* colptr) {
        dCreate_CompCol_Matrix(A, m, n, nnz, values, rowind, colptr, SLU_NC, SLU_D, SLU_GE);
    }
    static void create_dense(SuperMatrix* B, int m, int n, slu_type* data) {
        dCreate_Dense_Matrix(B, m, n, data, m, SLU_DN, SLU_D, SLU_GE);
    }
    static void gstrf(superlu_options_t* o, SuperMatrix* AC, int relax, int panel, int* etree, int* perm_c,
                      int* perm_r, SuperMatrix* L, SuperMatrix* U, GlobalLU_t* glu, SuperLUStat_t* stat, int* info) {
        dgstrf(o, AC, relax, panel, etree, nullptr, 0, perm_c, perm_r, L, U, glu, stat, info);
    }
    static void gstrs(SuperMatrix* L, SuperMatrix* U, int* perm_c, int* perm_r, SuperMatrix* B, SuperLUStat_t* stat,
                      int* info) {
        dgstrs(NOTRANS, L, U, perm_c, perm_r, B, stat, info);
    }
    static bool finite(double v) { return std::isfinite(v); }
};

template <>
struct SluTraits<std::complex<double>> {
    using slu_type = doublecomplex;
    static_assert(sizeof(doublecomplex) == sizeof(std::complex<double>), "complex layouts differ");
    static void create_compcol(SuperMatrix* A, int m, int n, int nnz, slu_type* values, int* rowind, int* colptr) {
        zCreate_CompCol_Matrix(A, m, n, nnz, values, rowind, colptr, SLU_NC, SLU_Z, SLU_GE);
    }
    static void create_dense(SuperMatrix* B, int m, int n, slu_type* data) {
        zCreate_Dense_Matrix(B, m, n, data, m, SLU_DN, SLU_Z, SLU_GE);
    }
    static void gstrf(superlu_options_t* o, SuperMatrix* AC, int relax, int panel, int* etree, int* perm_c,
                      int* perm_r, SuperMatrix* L, SuperMatrix* U, GlobalLU_t* glu, SuperLUStat_t* stat, int* info) {
        zgstrf(o, AC, relax, panel, etree, nullptr, 0, perm_c, perm_r, L, U, glu, stat, info);
    }
    static void gstrs(SuperMatrix* L, SuperMatrix* U, int* perm_c, int* perm_r, SuperMatrix* B, SuperLUStat_t* stat,
                      int* info) {
        zgstrs(NOTRANS, L, U, perm_c, perm_r, B, stat, info);
    }
    static bool finite(const std::complex<double>& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }
};

colperm_t to_colperm(SparseLuOptions::Ordering o) {
    switch (o) {
        case SparseLuOptions::Ordering::Colamd: return COLAMD;
        case SparseLuOptions::Ordering::MinDegreeAtPlusA: return MMD_AT_PLUS_A;
        case SparseLuOptions::Ordering::MinDegreeAtA: return MMD_ATA;
        case SparseLuOptions::Ordering::Natural: return NATURAL;
    }
    return COLAMD;
}

// Holds OpenBLAS (when it is the BLAS in use) to one thread while SuperLU
// runs. The setting is process-wide: nested and concurrent holders share one
// count and the last one out restores the previous thread count.
class BlasSingleThread {
public:
    BlasSingleThread() {
        std::lock_guard<std::mutex> lock(mutex());
        if (depth()++ == 0) {
            const Api& api = this->api();
            saved() = api.get ? api.get() : 1;
            if (saved() > 1 && api.set) api.set(1);
        }
    }
    ~BlasSingleThread() {
        std::lock_guard<std::mutex> lock(mutex());
        if (--depth() == 0) {
            const Api& api = this->api();
            if (saved() > 1 && api.set) api.set(saved());
        }
    }
    BlasSingleThread(const BlasSingleThread&) = delete;
    BlasSingleThread& operator=(const BlasSingleThread&) = delete;

private:
    struct Api {
        int (*get)() = nullptr;
        void (*set)(int) = nullptr;
    };
    static const Api& api() {
        static const Api found = [] {
            Api a;
            a.get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
            a.set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
            return a;
        }();
        return found;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& depth() {
        static int d = 0;
        return d;
    }
    static int& saved() {
        static int s = 1;
        return s;
    }
};

// RAII holder of SuperLU's statistics record.
struct Stat {
    SuperLUStat_t stat;
    Stat() { StatInit(&stat); }
    ~Stat() { StatFree(&stat); }
    Stat(const Stat&) = delete;
    Stat& operator=(const Stat&) = delete;
};

}  // namespace

template <typename T>
struct SparseLU<T>::Impl {
    using Traits = SluTraits<T>;

    SparseLuOptions opts;
    int n = 0;
    bool has_ordering = false;
    bool has_factors = false;
    bool reused = false;
    std::vector<int> ordering;  // column ordering of the last analysis
    std::vector<int> perm_c;    // ordering actually used by the factors
    std::vector<int> perm_r;
    std::vector<int> etree;
    SuperMatrix L{};
    SuperMatrix U{};

    explicit Impl(SparseLuOptions o) : opts(o) {}
    ~Impl() { drop_factors(); }

    void drop_factors() {
        if (has_factors) {
            Destroy_SuperNode_Matrix(&L);
            Destroy_CompCol_Matrix(&U);
            has_factors = false;
        }
    }

    SparseLuStatus run(const arma::SpMat<T>& A, bool reuse) {
        if (A.n_rows != A.n_cols) {
            drop_factors();
            return SparseLuStatus::NotSquare;
        }
        if (A.n_rows > static_cast<arma::uword>(INT_MAX) || A.n_nonzero > static_cast<arma::uword>(INT_MAX))
            throw std::length_error("SparseLU: matrix too large for the sparse solver");
        A.sync();
        const int size = static_cast<int>(A.n_rows);
        const int nnz = static_cast<int>(A.n_nonzero);
        for (arma::uword e = 0; e < A.n_nonzero; ++e) {
            if (!Traits::finite(A.values[e])) {
                drop_factors();
                return SparseLuStatus::NonFinite;
            }
        }
        drop_factors();
        // A row or column without a non-zero value makes the matrix singular;
        // SuperLU is not asked (it does not cope with an all-zero matrix).
        {
            std::vector<char> row_seen(static_cast<size_t>(size), 0);
            for (int c = 0; c < size; ++c) {
                bool col_seen = false;
                for (arma::uword e = A.col_ptrs[c]; e < A.col_ptrs[c + 1]; ++e) {
                    if (A.values[e] == T(0)) continue;
                    col_seen = true;
                    row_seen[A.row_indices[e]] = 1;
                }
                if (!col_seen) return SparseLuStatus::Singular;
            }
            for (char seen : row_seen)
                if (!seen) return SparseLuStatus::Singular;
        }
        if (size == 0) {
            n = 0;
            has_factors = false;
            // An empty system is trivially solved; keep a valid empty state.
            perm_c.clear();
            perm_r.clear();
            reused = false;
            empty_ok = true;
            return SparseLuStatus::Ok;
        }
        empty_ok = false;

        // SuperLU indexes with int and takes non-const arrays: copy.
        std::vector<int> rowind(static_cast<size_t>(nnz));
        std::vector<int> colptr(static_cast<size_t>(size) + 1);
        std::vector<typename Traits::slu_type> values(static_cast<size_t>(nnz));
        for (int e = 0; e < nnz; ++e) rowind[e] = static_cast<int>(A.row_indices[e]);
        for (int c = 0; c <= size; ++c) colptr[c] = static_cast<int>(A.col_ptrs[c]);
        std::copy(reinterpret_cast<const typename Traits::slu_type*>(A.values),
                  reinterpret_cast<const typename Traits::slu_type*>(A.values) + nnz, values.begin());

        SuperMatrix Asl;
        Traits::create_compcol(&Asl, size, size, nnz, values.data(), rowind.data(), colptr.data());

        superlu_options_t options;
        set_default_options(&options);
        options.ColPerm = to_colperm(opts.ordering);
        options.DiagPivotThresh = opts.pivot_threshold;
        options.SymmetricMode = opts.symmetric_mode ? YES : NO;
        options.Fact = DOFACT;

        reused = reuse && has_ordering && n == size;
        if (!reused) {
            ordering.assign(static_cast<size_t>(size), 0);
            get_perm_c(static_cast<int>(options.ColPerm), &Asl, ordering.data());
            has_ordering = true;
            n = size;
        }
        perm_c = ordering;
        perm_r.assign(static_cast<size_t>(size), 0);
        etree.assign(static_cast<size_t>(size), 0);

        // The elimination tree is recomputed for the actual pattern; only the
        // ordering is taken over.
        SuperMatrix AC;
        sp_preorder(&options, &Asl, perm_c.data(), etree.data(), &AC);
        const int panel_size = sp_ienv(1);
        const int relax = sp_ienv(2);
        GlobalLU_t glu;
        Stat stat;
        int info = 0;
        const BlasSingleThread one_blas_thread;
        Traits::gstrf(&options, &AC, relax, panel_size, etree.data(), perm_c.data(), perm_r.data(), &L, &U, &glu,
                      &stat.stat, &info);
        Destroy_CompCol_Permuted(&AC);
        Destroy_SuperMatrix_Store(&Asl);

        if (info == 0) {
            has_factors = true;
            return SparseLuStatus::Ok;
        }
        if (info > 0 && info <= size) {
            // Factorisation completed with a zero pivot: release the factors.
            Destroy_SuperNode_Matrix(&L);
            Destroy_CompCol_Matrix(&U);
            return SparseLuStatus::Singular;
        }
        if (info > size) throw std::bad_alloc();
        return SparseLuStatus::Singular;
    }

    SparseLuStatus solve(T* data, arma::uword rows, arma::uword cols) const {
        if (empty_ok) return rows == 0 ? SparseLuStatus::Ok : SparseLuStatus::SizeMismatch;
        if (!has_factors) return SparseLuStatus::NotFactorized;
        if (rows != static_cast<arma::uword>(n)) return SparseLuStatus::SizeMismatch;
        if (cols == 0) return SparseLuStatus::Ok;
        if (cols > static_cast<arma::uword>(INT_MAX)) throw std::length_error("SparseLU: too many right-hand sides");
        SuperMatrix B;
        Traits::create_dense(&B, n, static_cast<int>(cols), reinterpret_cast<typename Traits::slu_type*>(data));
        Stat stat;
        int info = 0;
        const BlasSingleThread one_blas_thread;
        // SuperLU does not change the factors or permutations while solving.
        auto* self = const_cast<Impl*>(this);
        Traits::gstrs(&self->L, &self->U, self->perm_c.data(), self->perm_r.data(), &B, &stat.stat, &info);
        Destroy_SuperMatrix_Store(&B);
        return info == 0 ? SparseLuStatus::Ok : SparseLuStatus::Singular;
    }

    bool empty_ok = false;
};

template <typename T>
SparseLU<T>::SparseLU(SparseLuOptions options) : impl_(std::make_unique<Impl>(options)) {}

template <typename T>
SparseLU<T>::~SparseLU() = default;

template <typename T>
SparseLU<T>::SparseLU(SparseLU&&) noexcept = default;

template <typename T>
SparseLU<T>& SparseLU<T>::operator=(SparseLU&&) noexcept = default;

template <typename T>
SparseLuStatus SparseLU<T>::factorize(const arma::SpMat<T>& A) {
    return impl_->run(A, false);
}

template <typename T>
SparseLuStatus SparseLU<T>::refactorize(const arma::SpMat<T>& A) {
    return impl_->run(A, true);
}

template <typename T>
SparseLuStatus SparseLU<T>::solve(arma::Col<T>& b) const {
    arma::Col<T> work(b);
    const SparseLuStatus s = impl_->solve(work.memptr(), work.n_rows, 1);
    if (s == SparseLuStatus::Ok) b = std::move(work);
    return s;
}

template <typename T>
SparseLuStatus SparseLU<T>::solve(arma::Mat<T>& B) const {
    arma::Mat<T> work(B);
    const SparseLuStatus s = impl_->solve(work.memptr(), work.n_rows, work.n_cols);
    if (s == SparseLuStatus::Ok) B = std::move(work);
    return s;
}

template <typename T>
bool SparseLU<T>::factorized() const {
    return impl_->has_factors || impl_->empty_ok;
}

template <typename T>
arma::uword SparseLU<T>::n() const {
    return static_cast<arma::uword>(impl_->n);
}

template <typename T>
bool SparseLU<T>::reused_ordering() const {
    return impl_->reused;
}

template <typename T>
void SparseLU<T>::clear() {
    impl_->drop_factors();
    impl_->has_ordering = false;
    impl_->empty_ok = false;
    impl_->n = 0;
    impl_->reused = false;
}

template class SparseLU<double>;
template class SparseLU<std::complex<double>>;

SparseLuStatus sparse_solve(const arma::sp_mat& A, const arma::vec& b, arma::vec& x, SparseLuOptions options) {
    SparseLuReal lu(options);
    SparseLuStatus s = lu.factorize(A);
    if (s != SparseLuStatus::Ok) return s;
    arma::vec work(b);
    s = lu.solve(work);
    if (s == SparseLuStatus::Ok) x = std::move(work);
    return s;
}

SparseLuStatus sparse_solve(const arma::sp_cx_mat& A, const arma::cx_vec& b, arma::cx_vec& x,
                            SparseLuOptions options) {
    SparseLuComplex lu(options);
    SparseLuStatus s = lu.factorize(A);
    if (s != SparseLuStatus::Ok) return s;
    arma::cx_vec work(b);
    s = lu.solve(work);
    if (s == SparseLuStatus::Ok) x = std::move(work);
    return s;
}

}  // namespace mivo
