#pragma once
// The admittance model of the AC power flow: the primitive admittances of
// every branch, the branch matrices Yf and Yt (If = Yf·V, It = Yt·V), the
// bus matrix Ybus, and the position of every branch's entries inside the
// stored values of the three matrices, so that single branches can be
// updated in place (new tap settings) without rebuilding.

#include <limits>

#include <armadillo>

namespace mivo {

// Position of an entry that a branch does not have: the branch joins a bus
// with itself or has an end without a bus, and adds nothing to the matrices.
inline constexpr arma::uword kNoPosition = std::numeric_limits<arma::uword>::max();

class AdmittanceMatrices {
public:
    AdmittanceMatrices() = default;

    // Stores the fourteen values and builds the eight position vectors by
    // looking every branch's entries up in the given matrices. Checked
    // first: Ybus square, Yf and Yt of one row per branch and one column per
    // bus, per-branch vectors of one length and Yshunt_bus of one entry per
    // bus (std::invalid_argument), bus positions below the bus count
    // (std::out_of_range), and every entry of a branch with two distinct
    // buses present in Yf, Yt and Ybus (std::out_of_range "map::at").
    AdmittanceMatrices(const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt,
                       const arma::cx_vec& Yshunt_bus, const arma::cx_vec& ys, const arma::cx_vec& ysh2,
                       const arma::vec& vtap_f, const arma::vec& vtap_t, const arma::cx_vec& yff,
                       const arma::cx_vec& yft, const arma::cx_vec& ytf, const arma::cx_vec& ytt,
                       const arma::ivec& F, const arma::ivec& T);

    arma::sp_cx_mat Ybus;  // nbus x nbus
    arma::sp_cx_mat Yf;    // nbr x nbus
    arma::sp_cx_mat Yt;    // nbr x nbus
    arma::cx_vec Yshunt_bus;
    arma::cx_vec ys;    // series admittance
    arma::cx_vec ysh2;  // half the shunt admittance
    arma::cx_vec yff;
    arma::cx_vec yft;
    arma::cx_vec ytf;
    arma::cx_vec ytt;
    arma::vec vtap_f;
    arma::vec vtap_t;
    arma::ivec F;  // from bus of each branch (negative: none)
    arma::ivec T;  // to bus of each branch (negative: none)
    // Offsets in the value arrays: Yf(k, F[k]), Yf(k, T[k]); Yt(k, F[k]),
    // Yt(k, T[k]); Ybus(F, F), (F, T), (T, F), (T, T) of branch k;
    // kNoPosition for a branch that adds nothing.
    arma::uvec yff_Yf_idx;
    arma::uvec yft_Yf_idx;
    arma::uvec ytf_Yt_idx;
    arma::uvec ytt_Yt_idx;
    arma::uvec yff_Ybus_idx;
    arma::uvec yft_Ybus_idx;
    arma::uvec ytf_Ybus_idx;
    arma::uvec ytt_Ybus_idx;
};

// Builds the admittance model of nbr = len(R) branches between nbus buses:
//   ys = 1/(R + j(X + 1e-20)), ysh2 = (G + jB)/2, tap = m·e^(jτ),
//   yff = (ys + ysh2)/(m²·vf²), yft = -ys/(conj(tap)·vf·vt),
//   ytf = -ys/(tap·vt·vf), ytt = (ys + ysh2)/vt².
// Every branch is taken whatever its status. A branch whose two ends are the
// same bus, or that has a negative (absent) end, keeps its primitives but
// adds nothing to Yf, Yt and Ybus. The entries of the other branches are
// kept even where their value is exactly zero, so that the matrices and the
// positions always agree; a zero shunt adds no entry.
// Per-branch vectors of different lengths: std::logic_error; F or T shorter
// than nbr, a bus position not below nbus or Yshunt_bus shorter than nbus:
// std::out_of_range "Mat::operator(): index out of bounds".
AdmittanceMatrices compute_admittances(arma::uword nbus, const arma::vec& R, const arma::vec& X, const arma::vec& G,
                                       const arma::vec& B, const arma::vec& tap_module, const arma::vec& tap_angle,
                                       const arma::vec& vtap_f, const arma::vec& vtap_t, const arma::ivec& F,
                                       const arma::ivec& T, const arma::cx_vec& Yshunt_bus);

}  // namespace mivo
