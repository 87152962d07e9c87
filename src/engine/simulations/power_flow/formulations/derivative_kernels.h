#pragma once
// Sparse blocks of power-flow Jacobians. Each kernel returns one block whose
// rows and columns are positions in index sets chosen by the caller (row r
// stands for the r-th entry of the row set, column c for the c-th entry of
// the column set), so that the caller can tile the blocks into a Jacobian
// without any further selection. An element of a set is found through an
// inverse map of the set's domain; an entry is written whenever both its row
// and its column exist, so a branch with one end outside a set still
// contributes at its other end. Blocks are built from triplets: entries at
// one place are summed (a branch whose two ends are one bus adds both of its
// terms there) and exact zeros are not stored.
//
// The derivatives of the bus powers with respect to the voltages are
// bus_power_voltage_derivatives (pf_kernels.h); the helpers below turn them
// into matrices on the pattern of Ybus.

#include <cstdint>
#include <utility>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/sparse_helpers.h"

namespace mivo {

// map[set[p]] = p, -1 for every other element of the domain. An element at
// or past the domain size throws std::out_of_range.
std::vector<int64_t> inverse_index_map(arma::uword domain, const arma::uvec& set);

// Sparse block from triplets: entries at one place summed, exact zeros
// dropped. Lists of different lengths: std::invalid_argument; a row or
// column outside the block: std::out_of_range.
arma::sp_mat sparse_from_triplets(arma::uword n_rows, arma::uword n_cols, const std::vector<arma::uword>& rows,
                                  const std::vector<arma::uword>& cols, const std::vector<double>& values);

// dS/dVa (first) and dS/dVm (second) of S = V∘conj(Ybus·V) as complex
// matrices on the pattern of Ybus.
std::pair<arma::sp_cx_mat, arma::sp_cx_mat> bus_power_voltage_derivative_matrices(const arma::sp_cx_mat& Ybus,
                                                                                const arma::cx_vec& V,
                                                                                const arma::vec& Vm);

// |bus_rows| x |elm_cols|: 1 at (position of elm_bus[k] in bus_rows,
// position of k in elm_cols) for every element k of elm_cols whose bus is in
// bus_rows; a negative bus (none) adds nothing. nbus and nelm are the domain
// sizes of the two sets.
arma::sp_mat bus_element_incidence(arma::uword nbus, arma::uword nelm, const arma::uvec& bus_rows,
                                   const arma::uvec& elm_cols, const arma::ivec& elm_bus);

// |elm_rows| x |elm_cols|: -1 where an element is in both sets (an element's
// own power in its own equation). nelm is the size of the elements' domain.
arma::sp_mat negative_unit_block(arma::uword nelm, const arma::uvec& elm_rows, const arma::uvec& elm_cols);

// Converter loss rows (loss = alpha1 + alpha2·I + alpha3·I², I = |Pt + jQt|/Vm[b],
// b = ac_bus[k]) against the AC bus magnitudes: |loss_rows| x |vm_cols| with
// -(2·alpha3·S2/Vm³ + alpha2·(sqrt(S2) + 1e-20)/Vm²), S2 = Pt² + Qt², for
// each converter of loss_rows whose AC bus is in vm_cols.
arma::sp_mat vsc_loss_vm_derivative(arma::uword nvsc, arma::uword nbus, const arma::uvec& loss_rows,
                                    const arma::uvec& vm_cols, const arma::vec& alpha2, const arma::vec& alpha3,
                                    const arma::vec& Vm, const arma::vec& Pt, const arma::vec& Qt,
                                    const arma::ivec& ac_bus);

// The loss rows against the converters' own AC active power:
// 2·alpha3·Pt/Vm² + (alpha2/Vm)·Pt/S − 1, S = sqrt(Pt² + Qt² + 1e-20), for
// each converter in both sets whose AC bus is not negative.
arma::sp_mat vsc_loss_pt_derivative(arma::uword nvsc, const arma::uvec& loss_rows, const arma::uvec& pt_cols,
                                    const arma::vec& alpha2, const arma::vec& alpha3, const arma::vec& Vm,
                                    const arma::vec& Pt, const arma::vec& Qt, const arma::ivec& ac_bus);

// The same against the AC reactive power: 2·alpha3·Qt/Vm² + (alpha2/Vm)·Qt/S.
arma::sp_mat vsc_loss_qt_derivative(arma::uword nvsc, const arma::uvec& loss_rows, const arma::uvec& qt_cols,
                                    const arma::vec& alpha2, const arma::vec& alpha3, const arma::vec& Vm,
                                    const arma::vec& Pt, const arma::vec& Qt, const arma::ivec& ac_bus);

// ---- Branch kernels. Per branch k: F[k], T[k] its end buses (negative:
// none), yff..ytt its primitive admittances at the present taps, m[k] its
// tap module. The tap derivatives follow from the branch model
//   yff = (ys + ysh/2)/(m²·vf²), yft = −ys/(m·e^(−jτ)·vf·vt),
//   ytf = −ys/(m·e^(jτ)·vt·vf),  ytt = (ys + ysh/2)/vt²:
//   dyff/dm = −2·yff/m, dyft/dm = −yft/m, dytf/dm = −ytf/m,
//   dyft/dτ = j·yft,   dytf/dτ = −j·ytf   (ytt depends on neither).

// Bus powers against the tap modules of m_cols: from-bus row
// Vf·conj(dyff/dm·Vf + dyft/dm·Vt), to-bus row Vt·conj(dytf/dm·Vf).
arma::sp_cx_mat bus_power_tap_module_derivative(arma::uword nbus, const arma::uvec& bus_rows, const arma::uvec& m_cols,
                                                const arma::ivec& F, const arma::ivec& T, const arma::cx_vec& yff,
                                                const arma::cx_vec& yft, const arma::cx_vec& ytf, const arma::vec& m,
                                                const arma::cx_vec& V);

// Bus powers against the tap angles of tau_cols: from-bus row
// Vf·conj(dyft/dτ·Vt), to-bus row Vt·conj(dytf/dτ·Vf).
arma::sp_cx_mat bus_power_tap_angle_derivative(arma::uword nbus, const arma::uvec& bus_rows,
                                               const arma::uvec& tau_cols, const arma::ivec& F, const arma::ivec& T,
                                               const arma::cx_vec& yft, const arma::cx_vec& ytf,
                                               const arma::cx_vec& V);

// From-end powers Sf = Vm[f]²·conj(yff) + V[f]·conj(V[t])·conj(yft) of the
// branches of branch_rows against the bus angles and magnitudes of the
// column sets; to-end powers St = Vm[t]²·conj(ytt) + V[t]·conj(V[f])·conj(ytf)
// likewise.
arma::sp_cx_mat from_power_va_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& va_cols,
                                         const arma::cx_vec& yft, const arma::vec& Vm, const arma::vec& Va,
                                         const arma::ivec& F, const arma::ivec& T);
arma::sp_cx_mat from_power_vm_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& vm_cols,
                                         const arma::cx_vec& yff, const arma::cx_vec& yft, const arma::vec& Vm,
                                         const arma::vec& Va, const arma::ivec& F, const arma::ivec& T);
arma::sp_cx_mat to_power_va_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& va_cols,
                                       const arma::cx_vec& ytf, const arma::vec& Vm, const arma::vec& Va,
                                       const arma::ivec& F, const arma::ivec& T);
arma::sp_cx_mat to_power_vm_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& vm_cols,
                                       const arma::cx_vec& ytt, const arma::cx_vec& ytf, const arma::vec& Vm,
                                       const arma::vec& Va, const arma::ivec& F, const arma::ivec& T);

// A branch's own end power against its own tap module or angle: one entry
// at (position of k in branch_rows, position of k in the column set).
arma::sp_cx_mat from_power_tap_module_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                                 const arma::uvec& m_cols, const arma::ivec& F, const arma::ivec& T,
                                                 const arma::cx_vec& yff, const arma::cx_vec& yft,
                                                 const arma::vec& m, const arma::cx_vec& V);
arma::sp_cx_mat to_power_tap_module_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                               const arma::uvec& m_cols, const arma::ivec& F, const arma::ivec& T,
                                               const arma::cx_vec& ytf, const arma::vec& m, const arma::cx_vec& V);
arma::sp_cx_mat from_power_tap_angle_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                                const arma::uvec& tau_cols, const arma::ivec& F, const arma::ivec& T,
                                                const arma::cx_vec& yft, const arma::cx_vec& V);
arma::sp_cx_mat to_power_tap_angle_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                              const arma::uvec& tau_cols, const arma::ivec& F, const arma::ivec& T,
                                              const arma::cx_vec& ytf, const arma::cx_vec& V);

}  // namespace mivo
