#pragma once
// Sparse LU factorisation on KLU (SuiteSparse), shared by every numerical
// method: analyse once per pattern, factorise, solve any number of
// right-hand sides, and refactorise every later matrix of the analysed
// pattern keeping the symbolic structure, the pivot order and the memory.
// A matrix of the same size but another pattern is analysed again with the
// column ordering of the last analysis. A refactorisation whose pivots have
// degraded (KLU's reciprocal pivot condition) is redone as a fresh
// factorisation, so reuse never costs accuracy.
//
// A singular or non-finite matrix is reported through the status, never by
// a crash; sizes KLU cannot index raise std::length_error. KLU calls no BLAS.
// Solves on one factorisation may run from several threads; they take turns
// on the factorisation's work space.

#include <complex>
#include <cstdint>
#include <memory>

#include <armadillo>

namespace mivo {

enum class SparseLuStatus {
    Ok = 0,
    NotFactorized,  // solve before a successful factorisation
    NotSquare,      // the matrix is not square
    NonFinite,      // the matrix holds an infinite or NaN value
    Singular,       // a pivot is exactly zero
    SizeMismatch,   // right-hand side of the wrong length
};

// Text of a status, for messages.
const char* sparse_lu_status_text(SparseLuStatus status);

struct SparseLuOptions {
    enum class Ordering { Colamd, MinDegreeAtPlusA, MinDegreeAtA, Natural };
    Ordering ordering = Ordering::Colamd;
    // 1: partial pivoting; smaller values prefer the diagonal pivot.
    double pivot_threshold = 1.0;
    // Prefer diagonal pivots (for matrices that are nearly symmetric).
    bool symmetric_mode = false;
    // Scale each row by its largest value before pivoting (KLU's default);
    // without it KLU neither scales nor checks the matrix again.
    bool scale_rows = true;

    // Settings for power-flow Jacobians (structurally symmetric, with strong
    // diagonals): minimum-degree ordering on A'+A and diagonal pivots kept
    // while they are at least 1 % of their column's largest value.
    static SparseLuOptions power_flow() { return {Ordering::MinDegreeAtPlusA, 0.01, true, false}; }
};

template <typename T>
class SparseLU {
public:
    explicit SparseLU(SparseLuOptions options = {});
    ~SparseLU();
    SparseLU(SparseLU&&) noexcept;
    SparseLU& operator=(SparseLU&&) noexcept;
    SparseLU(const SparseLU&) = delete;
    SparseLU& operator=(const SparseLU&) = delete;

    // Computes a new column ordering for A, then factorises A.
    SparseLuStatus factorize(const arma::SpMat<T>& A);

    // Refactorises A when it has the pattern of the last analysis (the pivot
    // order of the last factorisation kept unless its pivots degrade);
    // analyses a matrix of the same size but another pattern with the
    // column ordering of the last analysis; otherwise as factorize.
    SparseLuStatus refactorize(const arma::SpMat<T>& A);

    // Solves A·x = b for the last factorised A; b is overwritten by x. A
    // matrix holds one right-hand side per column. On a failed status b is
    // unchanged.
    SparseLuStatus solve(arma::Col<T>& b) const;
    SparseLuStatus solve(arma::Mat<T>& B) const;

    bool factorized() const;
    // Whether a pattern is analysed, and whether it is the pattern of A (a
    // refactorize(A) would keep the analysis).
    bool analysed() const;
    bool analysed_for(const arma::SpMat<T>& A) const;
    arma::uword n() const;
    // Whether the last factorisation reused an earlier column ordering.
    bool reused_ordering() const;
    // Whether the last factorisation kept the symbolic analysis and the pivot
    // order of the one before (a numeric refactorisation).
    bool refactorized() const;
    // Drops the factors and the ordering.
    void clear();

    // Factorisations that must not depend on what was factorised before
    // them (the solves a worker runs one after the other) start from a
    // reference instead of the last factors.
    //
    // set_reference(A) analyses A's pattern when it is not the analysed one,
    // factorises A afresh and keeps A's values and pivot order as the
    // reference; on a failed status no reference is kept. A new analysis or
    // factorize() drops the reference.
    SparseLuStatus set_reference(const arma::SpMat<T>& A);
    bool has_reference() const;
    // Whether A has the reference's pattern and values, bit for bit.
    bool is_reference(const arma::SpMat<T>& A) const;
    // Refactorises A (of the reference's pattern) on the reference's pivot
    // order, whatever was factorised since, so that the factors depend only
    // on the reference and on A (a refactorisation on the pivot order of a
    // fresh factorisation of the same values computes the same factors, bit
    // for bit). A refactorisation whose pivots degrade is redone afresh, as
    // in refactorize(). Without a reference, or for another pattern, as
    // refactorize().
    SparseLuStatus refactorize_from_reference(const arma::SpMat<T>& A);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern template class SparseLU<double>;
extern template class SparseLU<std::complex<double>>;

using SparseLuReal = SparseLU<double>;
using SparseLuComplex = SparseLU<std::complex<double>>;

// The factorisation of the power-flow settings that this thread keeps for
// the pattern of A: a later matrix of the same pattern (the next Newton
// iteration, another method of a fallback list, the next time step of a
// worker) is refactorised instead of analysed again. A few patterns are
// kept per thread, the least recently used dropped first; nothing is shared
// between threads. Call refactorize(A) on the returned object.
SparseLuReal& thread_power_flow_lu(const arma::sp_mat& A);

// One-shot solve of A·x = b; x is set only when the status is Ok.
SparseLuStatus sparse_solve(const arma::sp_mat& A, const arma::vec& b, arma::vec& x, SparseLuOptions options = {});
SparseLuStatus sparse_solve(const arma::sp_cx_mat& A, const arma::cx_vec& b, arma::cx_vec& x,
                            SparseLuOptions options = {});

}  // namespace mivo
