#pragma once
// The arithmetic every AC power-flow method shares: specified and computed
// bus powers, the real mismatch vector, selections by index, the error
// measure, the bus-power derivatives and the branch end powers. Pure
// functions; all quantities per unit.

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

#include <armadillo>

namespace mivo {

using cx_double = std::complex<double>;

// S0 + conj(I0 + Y0∘Vm)∘Vm: the specified injection with its constant-power,
// current and admittance parts at the voltage modules Vm.
arma::cx_vec compute_specified_power(const arma::cx_vec& S0, const arma::cx_vec& I0, const arma::cx_vec& Y0,
                                     const arma::vec& Vm);

// V∘conj(Y·V): the power flowing from each bus into the network Y.
arma::cx_vec compute_power(const arma::sp_cx_mat& Y, const arma::cx_vec& V);
// The same, keeping the bus currents Y·V in I.
arma::cx_vec compute_power(const arma::sp_cx_mat& Y, const arma::cx_vec& V, arma::cx_vec& I);

// S − conj(Yshunt)∘|V|², in place: the power the shunts draw at V taken off
// the bus injections S, so that S is what each bus gives to its branches.
void subtract_shunt_power(arma::cx_vec& S, const arma::cx_vec& Yshunt, const arma::cx_vec& V);

// Y·V, one pass over the stored entries of Y.
arma::cx_vec sp_times_cx_vec(const arma::sp_cx_mat& Y, const arma::cx_vec& V);
// The same into out (resized; not V), without allocating when out has the
// size.
void sp_times_cx_vec(const arma::sp_cx_mat& Y, const arma::cx_vec& V, arma::cx_vec& out);
// The products of the stored entries of Yt = Y.st() (its column r is row r
// of Y) with V at their rows, in storage order, into prod (resized).
void sp_entry_products(const arma::sp_cx_mat& Yt, const arma::cx_vec& V, arma::cx_vec& prod);
// Entry r of Y·V from those products, with stored entry `changed` of Yt
// multiplied anew by v in place of its product (none when `changed` is not
// an entry of column r), summed in the order sp_times_cx_vec sums it: the
// same value to the last bit as Y·V with v at that entry's row.
cx_double sp_row_from_products(const arma::sp_cx_mat& Yt, const arma::cx_vec& prod, arma::uword r,
                               arma::uword changed, cx_double v);

// [Re(A − B)(idx_p); Im(A − B)(idx_q)].
arma::vec stack_mismatch(const arma::cx_vec& A, const arma::cx_vec& B, const arma::uvec& idx_p,
                         const arma::uvec& idx_q);

// One entry per position: src[idx[k]], or 0 where idx[k] is negative.
arma::cx_vec gather_cx(const arma::cx_vec& src, const arma::ivec& idx);
arma::vec gather_signed(const arma::vec& src, const arma::ivec& idx);

// The rows of A listed in rows, in that order (a row listed twice lands at
// its last position); A's column count.
arma::sp_cx_mat select_sparse_rows(const arma::sp_cx_mat& A, const arma::uvec& rows);

// The largest absolute entry; 0 for an empty vector. NaN when any entry is
// NaN, so that a mismatch holding a NaN never passes a tolerance test.
double infinity_norm(const arma::vec& x);

// Derivatives of the bus powers S = V∘conj(Ybus·V) with respect to the
// voltage angles (first) and modules (second): one value per stored entry of
// Ybus, in its storage order, so that they form matrices with Ybus's pattern.
std::pair<arma::cx_vec, arma::cx_vec> bus_power_voltage_derivatives(const arma::sp_cx_mat& Ybus,
                                                                    const arma::cx_vec& V, const arma::vec& Vm);

// Work space of bus_power_derivatives_to_jacobian, kept by the caller so
// that repeated evaluations allocate nothing.
struct BusPowerDerivativeWork {
    arma::cx_vec Ibus;  // Ybus·V
    arma::cx_vec E;     // V/|V|
    arma::cx_vec jV;    // j·V
};

// The same derivatives written straight into the value array of a Jacobian:
// stored entry e of Ybus puts Re dVa[e] at values[targets[4e]], Im dVa[e]
// at targets[4e+1], Re dVm[e] at targets[4e+2] and Im dVm[e] at
// targets[4e+3]; a negative target is skipped. targets not of length
// 4·nnz(Ybus): std::logic_error.
void bus_power_derivatives_to_jacobian(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::vec& Vm,
                                       const std::vector<int64_t>& targets, double* values,
                                       BusPowerDerivativeWork& work);
// The same with the bus currents Ybus·V already known (sp_times_cx_vec of
// the same Ybus and V, whose sums are those this kernel would make).
void bus_power_derivatives_to_jacobian(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::vec& Vm,
                                       const arma::cx_vec& Ibus, const std::vector<int64_t>& targets,
                                       double* values, BusPowerDerivativeWork& work);

// From-end power of branch k alone: Vm[f]²·conj(yff_k) + V[f]·conj(V[t])·conj(yft_k),
// as Pf + jQf; F and T are signed or unsigned bus positions per branch. The
// caller passes valid positions.
template <typename IndexVec>
cx_double branch_power_from(uint64_t k, const arma::vec& Vm, const arma::cx_vec& V,
                                            const arma::cx_vec& yff, const arma::cx_vec& yft, const IndexVec& F,
                                            const IndexVec& T) {
    const auto f = static_cast<arma::uword>(F(k));
    const auto t = static_cast<arma::uword>(T(k));
    return Vm(f) * Vm(f) * std::conj(yff(k)) + V(f) * std::conj(V(t)) * std::conj(yft(k));
}

// To-end power of branch k: Vm[t]²·conj(ytt_k) + V[t]·conj(V[f])·conj(ytf_k), as Pt + jQt.
template <typename IndexVec>
cx_double branch_power_to(uint64_t k, const arma::vec& Vm, const arma::cx_vec& V,
                                          const arma::cx_vec& ytf, const arma::cx_vec& ytt, const IndexVec& F,
                                          const IndexVec& T) {
    const auto f = static_cast<arma::uword>(F(k));
    const auto t = static_cast<arma::uword>(T(k));
    return Vm(t) * Vm(t) * std::conj(ytt(k)) + V(t) * std::conj(V(f)) * std::conj(ytf(k));
}

// values without the entries at positions, the others in their order.
// A position outside values raises std::out_of_range.
arma::vec shed_positions(const arma::vec& values, const arma::uvec& positions);

}  // namespace mivo
