#include "utils/sparse_lu.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <klu.h>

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

// The real and complex entry points of KLU behind one interface. Complex
// values are passed as interleaved (real, imaginary) pairs, the layout of
// std::complex<double>.
template <typename T>
struct KluTraits;

template <>
struct KluTraits<double> {
    static double* values(const double* v) { return const_cast<double*>(v); }
    static klu_numeric* factor(int* Ap, int* Ai, double* Ax, klu_symbolic* S, klu_common* c) {
        return klu_factor(Ap, Ai, Ax, S, c);
    }
    static int refactor(int* Ap, int* Ai, double* Ax, klu_symbolic* S, klu_numeric* N, klu_common* c) {
        return klu_refactor(Ap, Ai, Ax, S, N, c);
    }
    static int rcond(klu_symbolic* S, klu_numeric* N, klu_common* c) { return klu_rcond(S, N, c); }
    static int solve(klu_symbolic* S, klu_numeric* N, int ld, int nrhs, double* B, klu_common* c) {
        return klu_solve(S, N, ld, nrhs, B, c);
    }
    static void free_numeric(klu_numeric** N, klu_common* c) { klu_free_numeric(N, c); }
    static bool finite(double v) { return std::isfinite(v); }
};

template <>
struct KluTraits<std::complex<double>> {
    static_assert(sizeof(std::complex<double>) == 2 * sizeof(double), "complex layout");
    static double* values(const std::complex<double>* v) {
        return const_cast<double*>(reinterpret_cast<const double*>(v));
    }
    static klu_numeric* factor(int* Ap, int* Ai, double* Ax, klu_symbolic* S, klu_common* c) {
        return klu_z_factor(Ap, Ai, Ax, S, c);
    }
    static int refactor(int* Ap, int* Ai, double* Ax, klu_symbolic* S, klu_numeric* N, klu_common* c) {
        return klu_z_refactor(Ap, Ai, Ax, S, N, c);
    }
    static int rcond(klu_symbolic* S, klu_numeric* N, klu_common* c) { return klu_z_rcond(S, N, c); }
    static int solve(klu_symbolic* S, klu_numeric* N, int ld, int nrhs, double* B, klu_common* c) {
        return klu_z_solve(S, N, ld, nrhs, B, c);
    }
    static void free_numeric(klu_numeric** N, klu_common* c) { klu_z_free_numeric(N, c); }
    static bool finite(const std::complex<double>& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }
};

// A refactorisation is redone from scratch when its reciprocal pivot
// condition falls below this share of the one of the last fresh
// factorisation (the kept pivot order no longer suits the values), or below
// the machine precision.
constexpr double kRefactorConditionDrop = 1e-6;

}  // namespace

template <typename T>
struct SparseLU<T>::Impl {
    using Traits = KluTraits<T>;

    SparseLuOptions opts;
    klu_common common{};
    klu_symbolic* symbolic = nullptr;
    klu_numeric* numeric = nullptr;
    int n = 0;
    bool empty_ok = false;
    bool reused = false;
    bool refactored = false;
    double fresh_rcond = 0.0;  // pivot condition of the last fresh factorisation
    std::vector<int> Ap, Ai;   // pattern of the analysed matrix
    std::vector<char> row_seen_;  // work space of the structural check

    explicit Impl(SparseLuOptions o) : opts(o) {
        klu_defaults(&common);
        common.halt_if_singular = 1;
        // Power-grid matrices are one strongly connected block: the block
        // triangular pre-ordering finds nothing and costs time (measured on
        // the MATPOWER pegase and ACTIVSg cases).
        common.btf = 0;
        common.tol = std::clamp(opts.pivot_threshold, 1e-12, 1.0);
        common.ordering = (opts.ordering == SparseLuOptions::Ordering::MinDegreeAtPlusA) ? 0 : 1;
        common.scale = opts.scale_rows ? 2 : -1;
    }
    ~Impl() { drop_all(); }

    void drop_numeric() {
        if (numeric && !using_pristine) Traits::free_numeric(&numeric, &common);
        numeric = nullptr;
        using_pristine = false;
    }
    // The current factors stop being valid but are kept for the next
    // refactorisation of the same analysis (the reference's own factors stay
    // where they are).
    void retire_numeric() {
        if (using_pristine) {
            numeric = nullptr;
            using_pristine = false;
            return;
        }
        if (!numeric) return;
        if (keep_numeric_) Traits::free_numeric(&keep_numeric_, &common);
        keep_numeric_ = numeric;
        numeric = nullptr;
    }
    void drop_all() {
        drop_reference();
        drop_numeric();
        if (keep_numeric_) Traits::free_numeric(&keep_numeric_, &common);
        keep_numeric_ = nullptr;
        if (symbolic) klu_free_symbolic(&symbolic, &common);
        symbolic = nullptr;
        Ap.clear();
        Ai.clear();
    }

    bool same_pattern(const arma::SpMat<T>& A) const {
        if (!symbolic || static_cast<int>(A.n_rows) != n || static_cast<int>(A.n_cols) != n ||
            Ai.size() != A.n_nonzero)
            return false;
        A.sync();
        // Whole-array comparisons without early exits: they vectorise, and
        // a pattern that differs is rare.
        int differ = 0;
        for (int c = 0; c <= n; ++c) differ |= Ap[c] ^ static_cast<int>(A.col_ptrs[c]);
        const size_t nnz = Ai.size();
        for (size_t e = 0; e < nnz; ++e) differ |= Ai[e] ^ static_cast<int>(A.row_indices[e]);
        return differ == 0;
    }

    // A new symbolic analysis of A's pattern; with `given_from` the column
    // and row orderings of that earlier analysis are used instead of a new
    // fill-reducing ordering.
    bool analyse(const arma::SpMat<T>& A, klu_symbolic* given_from) {
        const int size = static_cast<int>(A.n_rows);
        std::vector<int> newAp(static_cast<size_t>(size) + 1), newAi(A.n_nonzero);
        for (int c = 0; c <= size; ++c) newAp[c] = static_cast<int>(A.col_ptrs[c]);
        for (size_t e = 0; e < A.n_nonzero; ++e) newAi[e] = static_cast<int>(A.row_indices[e]);
        klu_symbolic* s = nullptr;
        if (given_from) {
            klu_common given = common;
            given.btf = 0;
            s = klu_analyze_given(size, newAp.data(), newAi.data(), given_from->P, given_from->Q, &given);
        } else if (opts.ordering == SparseLuOptions::Ordering::Natural) {
            s = klu_analyze_given(size, newAp.data(), newAi.data(), nullptr, nullptr, &common);
        } else {
            s = klu_analyze(size, newAp.data(), newAi.data(), &common);
        }
        if (given_from) klu_free_symbolic(&given_from, &common);
        if (!s) {
            if (common.status == KLU_OUT_OF_MEMORY) throw std::bad_alloc();
            return false;
        }
        symbolic = s;
        Ap = std::move(newAp);
        Ai = std::move(newAi);
        n = size;
        return true;
    }

    SparseLuStatus fresh_factor(const arma::SpMat<T>& A) { return fresh_factor_values(A.values); }

    SparseLuStatus fresh_factor_values(const T* values) {
        drop_numeric();
        pivots_are_reference = false;
        holds_reference = false;
        numeric = Traits::factor(Ap.data(), Ai.data(), Traits::values(values), symbolic, &common);
        if (!numeric) {
            if (common.status == KLU_OUT_OF_MEMORY) throw std::bad_alloc();
            return SparseLuStatus::Singular;
        }
        Traits::rcond(symbolic, numeric, &common);
        fresh_rcond = common.rcond;
        return SparseLuStatus::Ok;
    }

    void drop_reference() {
        if (using_pristine) {
            numeric = nullptr;
            using_pristine = false;
        }
        if (pristine) Traits::free_numeric(&pristine, &common);
        pristine = nullptr;
        reference.clear();
        reference.shrink_to_fit();
        has_ref = false;
        pivots_are_reference = false;
        holds_reference = false;
    }

    bool equals_reference(const arma::SpMat<T>& A) const {
        if (!has_ref || !same_pattern(A)) return false;
        return A.n_nonzero == 0 || std::memcmp(A.values, reference.data(), A.n_nonzero * sizeof(T)) == 0;
    }

    // Factorises A afresh on the current analysis and keeps it as the reference.
    SparseLuStatus new_reference(const arma::SpMat<T>& A) {
        drop_reference();
        if (keep_numeric_) Traits::free_numeric(&keep_numeric_, &common);
        keep_numeric_ = nullptr;
        const SparseLuStatus s = fresh_factor(A);
        if (s != SparseLuStatus::Ok) return s;
        reference.assign(A.values, A.values + A.n_nonzero);
        has_ref = true;
        reference_rcond = fresh_rcond;
        pivots_are_reference = true;
        holds_reference = true;
        return SparseLuStatus::Ok;
    }

    // The start of a factorisation from the reference: the kept factors get
    // the reference's pivot order back (by factorising the reference afresh)
    // when a fresh factorisation replaced it; a matrix equal to the
    // reference whose factors are still kept takes them as they are.
    SparseLuStatus from_reference(const arma::SpMat<T>& A) {
        const bool equal = equals_reference(A);
        if (!pivots_are_reference || !keep_numeric_) {
            if (keep_numeric_) Traits::free_numeric(&keep_numeric_, &common);
            keep_numeric_ = nullptr;
            const SparseLuStatus s = fresh_factor_values(reference.data());
            if (s != SparseLuStatus::Ok) return s;
            pivots_are_reference = true;
            holds_reference = true;
            retire_numeric();
        }
        fresh_rcond = reference_rcond;
        if (equal && holds_reference) {
            numeric = keep_numeric_;
            keep_numeric_ = nullptr;
            refactored = true;
            return SparseLuStatus::Ok;
        }
        if (equal) {
            // The reference again (a repeated solve from the same start): its
            // factors are made once more and kept aside, untouched by the
            // refactorisations, for the next time.
            if (!pristine) {
                pristine = Traits::factor(Ap.data(), Ai.data(), Traits::values(reference.data()), symbolic, &common);
                if (!pristine && common.status == KLU_OUT_OF_MEMORY) throw std::bad_alloc();
            }
            if (pristine) {
                numeric = pristine;
                using_pristine = true;
                refactored = true;
                return SparseLuStatus::Ok;
            }
        }
        return factor_on_analysis(A, true);
    }

    // How run() factorises a matrix of the analysed pattern: afresh with a
    // new analysis (Fresh), on the last factors (Refactor), on the
    // reference's pivot order (FromReference), or afresh as the new
    // reference (NewReference). The last two analyse another pattern afresh.
    enum class Mode { Fresh, Refactor, FromReference, NewReference };

    SparseLuStatus run(const arma::SpMat<T>& A, Mode mode) {
        const bool reuse = mode != Mode::Fresh;
        if (mode == Mode::NewReference) drop_reference();
        reused = false;
        refactored = false;
        retire_numeric();
        if (A.n_rows != A.n_cols) return SparseLuStatus::NotSquare;
        if (A.n_rows >= static_cast<arma::uword>(INT_MAX) || A.n_nonzero >= static_cast<arma::uword>(INT_MAX / 2))
            throw std::length_error("SparseLU: matrix too large for the sparse solver");
        A.sync();
        const int size = static_cast<int>(A.n_rows);
        // A non-finite value is reported first; then a row or column without
        // a non-zero value makes the matrix singular, and KLU is not asked
        // for a new analysis (a matrix of the analysed pattern goes to KLU,
        // whose factorisation finds the zero pivot).
        const bool analysed_pattern = reuse && same_pattern(A);
        {
            // All-ones exponent bits: infinite or NaN. They lie in the upper
            // 32-bit word of each double; 32-bit integer work without
            // branches, so the pass vectorises.
            static_assert(std::endian::native == std::endian::little, "the upper word of a double follows its lower word");
            const auto* words = reinterpret_cast<const unsigned char*>(A.values);
            const size_t n_parts = A.n_nonzero * (sizeof(T) / sizeof(double));
            constexpr uint32_t kExponent = 0x7ff00000u;
            uint32_t non_finite = 0;
            for (size_t w = 0; w < n_parts; ++w) {
                uint32_t upper;
                std::memcpy(&upper, words + 8 * w + 4, sizeof upper);
                non_finite |= static_cast<uint32_t>((upper & kExponent) == kExponent);
            }
            if (non_finite) return SparseLuStatus::NonFinite;
        }
        if (!analysed_pattern) {
            const T* values = A.values;
            const arma::uword* rows = A.row_indices;
            const arma::uword* cols = A.col_ptrs;
            row_seen_.assign(static_cast<size_t>(size), 0);
            char* row_seen = row_seen_.data();
            for (int c = 0; c < size; ++c) {
                bool col_seen = false;
                for (arma::uword e = cols[c]; e < cols[c + 1]; ++e) {
                    if (values[e] != T(0)) {
                        col_seen = true;
                        row_seen[rows[e]] = 1;
                    }
                }
                if (!col_seen) return SparseLuStatus::Singular;
            }
            char all_rows = 1;
            for (int r = 0; r < size; ++r) all_rows &= row_seen[r];
            if (!all_rows) return SparseLuStatus::Singular;
        }
        if (size == 0) {
            drop_all();
            n = 0;
            empty_ok = true;
            return SparseLuStatus::Ok;
        }
        empty_ok = false;

        if (analysed_pattern) {
            reused = true;
            if (mode == Mode::NewReference) return new_reference(A);
            if (mode == Mode::FromReference && has_ref) return from_reference(A);
            return factor_on_analysis(A, true);
        }
        if (mode == Mode::Refactor && symbolic && n == size) {
            // Same size, other pattern: keep the orderings of the last analysis.
            klu_symbolic* previous = symbolic;
            symbolic = nullptr;
            drop_all();
            if (!analyse(A, previous)) return SparseLuStatus::Singular;
            reused = true;
            return factor_on_analysis(A, false);
        }
        drop_all();
        if (!analyse(A, nullptr)) return SparseLuStatus::Singular;
        if (mode == Mode::NewReference) return new_reference(A);
        return factor_on_analysis(A, false);
    }

    // Factorises A on the current analysis: a numeric refactorisation of the
    // last factors when `refactor` is set and they exist, checked and redone
    // afresh when its pivots degraded.
    SparseLuStatus factor_on_analysis(const arma::SpMat<T>& A, bool refactor) {
        if (refactor && keep_numeric_) {
            const int ok = Traits::refactor(Ap.data(), Ai.data(), Traits::values(A.values), symbolic, keep_numeric_,
                                            &common);
            holds_reference = false;
            if (ok) {
                Traits::rcond(symbolic, keep_numeric_, &common);
                const double rc = common.rcond;
                if (std::isfinite(rc) && rc > DBL_EPSILON && rc >= kRefactorConditionDrop * fresh_rcond) {
                    numeric = keep_numeric_;
                    keep_numeric_ = nullptr;
                    refactored = true;
                    return SparseLuStatus::Ok;
                }
            }
            if (common.status == KLU_OUT_OF_MEMORY) throw std::bad_alloc();
        }
        if (keep_numeric_) Traits::free_numeric(&keep_numeric_, &common);
        keep_numeric_ = nullptr;
        return fresh_factor(A);
    }

    SparseLuStatus solve(T* data, arma::uword rows, arma::uword cols) const {
        if (empty_ok) return rows == 0 ? SparseLuStatus::Ok : SparseLuStatus::SizeMismatch;
        if (!numeric) return SparseLuStatus::NotFactorized;
        if (rows != static_cast<arma::uword>(n)) return SparseLuStatus::SizeMismatch;
        if (cols == 0) return SparseLuStatus::Ok;
        if (cols > static_cast<arma::uword>(INT_MAX)) throw std::length_error("SparseLU: too many right-hand sides");
        // The factors are shared; the work array KLU's solve writes (four
        // right-hand sides at a time) is the calling thread's own, kept for
        // its later solves, so concurrent solves on one factorisation neither
        // block nor disturb each other.
        thread_local std::vector<T> work;
        if (work.size() < 4 * static_cast<size_t>(n)) work.resize(4 * static_cast<size_t>(n));
        klu_common c = common;
        klu_numeric own = *numeric;
        own.Xwork = work.data();
        const int ok = Traits::solve(symbolic, &own, n, static_cast<int>(cols), reinterpret_cast<double*>(data), &c);
        return ok ? SparseLuStatus::Ok : SparseLuStatus::Singular;
    }

    // The factors kept across a failed or new run so that the next
    // refactorisation can reuse their memory and pivot order.
    klu_numeric* keep_numeric_ = nullptr;

    // The reference of set_reference(): its values and pivot condition;
    // whether the kept factors have its pivot order, and whether they are
    // its own factors.
    std::vector<T> reference;
    klu_numeric* pristine = nullptr;  // the reference's factors, made on its second use
    bool using_pristine = false;      // numeric is pristine (borrowed, not owned)
    double reference_rcond = 0.0;
    bool has_ref = false;
    bool pivots_are_reference = false;
    bool holds_reference = false;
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
    return impl_->run(A, Impl::Mode::Fresh);
}

template <typename T>
SparseLuStatus SparseLU<T>::refactorize(const arma::SpMat<T>& A) {
    return impl_->run(A, Impl::Mode::Refactor);
}

template <typename T>
SparseLuStatus SparseLU<T>::set_reference(const arma::SpMat<T>& A) {
    return impl_->run(A, Impl::Mode::NewReference);
}

template <typename T>
bool SparseLU<T>::has_reference() const {
    return impl_->has_ref;
}

template <typename T>
bool SparseLU<T>::is_reference(const arma::SpMat<T>& A) const {
    return impl_->equals_reference(A);
}

template <typename T>
SparseLuStatus SparseLU<T>::refactorize_from_reference(const arma::SpMat<T>& A) {
    return impl_->run(A, Impl::Mode::FromReference);
}

// Every failed status is found before KLU's solve touches the right-hand
// side (KLU refuses only arguments checked before), so it is solved in place.
template <typename T>
SparseLuStatus SparseLU<T>::solve(arma::Col<T>& b) const {
    return impl_->solve(b.memptr(), b.n_rows, 1);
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
    return impl_->numeric != nullptr || impl_->empty_ok;
}

template <typename T>
bool SparseLU<T>::analysed() const {
    return impl_->symbolic != nullptr;
}

template <typename T>
bool SparseLU<T>::analysed_for(const arma::SpMat<T>& A) const {
    return impl_->same_pattern(A);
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
bool SparseLU<T>::refactorized() const {
    return impl_->refactored;
}

template <typename T>
void SparseLU<T>::clear() {
    impl_->drop_all();
    impl_->empty_ok = false;
    impl_->n = 0;
    impl_->reused = false;
    impl_->refactored = false;
}

template class SparseLU<double>;
template class SparseLU<std::complex<double>>;

SparseLuReal& thread_power_flow_lu(const arma::sp_mat& A) {
    constexpr size_t kKeptPatterns = 4;
    thread_local std::vector<std::unique_ptr<SparseLuReal>> kept;  // most recently used last
    const auto use = [](size_t i) -> SparseLuReal& {
        std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    kept.end());
        return *kept.back();
    };
    for (size_t i = kept.size(); i-- > 0;)
        if (kept[i]->analysed_for(A)) return use(i);
    // No analysis of this pattern: one that holds none (its first matrix was
    // refused) is taken, else a new one, the least recently used dropped.
    for (size_t i = kept.size(); i-- > 0;)
        if (!kept[i]->analysed()) return use(i);
    if (kept.size() == kKeptPatterns) kept.erase(kept.begin());
    kept.push_back(std::make_unique<SparseLuReal>(SparseLuOptions::power_flow()));
    return *kept.back();
}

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
