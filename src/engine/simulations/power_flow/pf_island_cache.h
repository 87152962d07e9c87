#pragma once
// What repeated power flows of one island keep between calls: the
// admittances of the island's branches and, per bus layout of the
// Newton-type formulations, the Jacobian's pattern and its factorisation
// (the symbolic analysis and a reference the first factorisation of every
// solve starts from). Time steps of one worker, the fallback methods of one
// call, contingencies and repeated solves of one compiled circuit then cost
// refactorisations and solves only.
//
// A cache is owned by one thread at a time: thread_island_cache() keeps a
// few per thread, never shared. It is found again only when the island's
// admittance inputs are the same bit for bit, and every kept item is what a
// fresh build would give, so a solve never depends on what the thread
// solved before it.

#include <complex>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/sparse_lu.h"

namespace mivo {

// The compressed-column pattern of the polar power-flow Jacobian
// [dP/dVa dP/dVm; dQ/dVa dQ/dVm] over the rows idx_dP (active power) and
// idx_dQ (reactive power) and the columns idx_dVa and idx_dVm, for Ybus's
// pattern; every value 1. targets gets, per stored entry e of Ybus, the
// positions in the values of Re/Im dS/dVa and Re/Im dS/dVm (-1: none).
arma::sp_mat power_flow_jacobian_pattern(const arma::sp_cx_mat& Ybus, const arma::uvec& idx_dVa,
                                         const arma::uvec& idx_dVm, const arma::uvec& idx_dP,
                                         const arma::uvec& idx_dQ, std::vector<int64_t>& targets);

class PfIslandCache {
public:
    // The admittances of the island's branches; with active_only the
    // out-of-service ones are left out (their rows of Yf and Yt empty), as
    // a power flow of the island in place reads them.
    // The layouts' factorisations use lu_options.
    PfIslandCache(const NumericalCircuit& island, bool active_only,
                  SparseLuOptions lu_options = SparseLuOptions::power_flow());
    PfIslandCache(const PfIslandCache&) = delete;
    PfIslandCache& operator=(const PfIslandCache&) = delete;

    // Whether the island's admittance inputs (branch impedances, taps, ends
    // and statuses, bus shunts) are bit for bit those of this cache.
    bool matches(const NumericalCircuit& island, bool active_only) const;

    // Whether the island's inputs are this cache's (built with active_only)
    // but for branches in service here and out of service in the island,
    // which are listed, ascending, in outages.
    bool matches_but_outages(const NumericalCircuit& island, std::vector<arma::uword>& outages) const;

    const AdmittanceMatrices& admittances() const { return adm_; }

    // A bus layout of the Newton-type formulations: the Jacobian's pattern
    // (its values are written by the formulation using it), where each Ybus
    // entry goes, and the factorisation of the pattern. A pinned layout's
    // factorisations always start from its reference (contingencies of one
    // base case); the others start from a new reference unless the matrix
    // is the reference.
    struct Layout {
        arma::uvec idx_dVa;
        arma::uvec idx_dVm;
        arma::uvec idx_dQ;
        arma::uword ybus_nnz = 0;
        arma::sp_mat jacobian;
        std::vector<int64_t> targets;
        SparseLuReal lu;
        bool pinned = false;
    };
    // The layout of these index vectors for the cached Ybus pattern, built on
    // first use; the most recent few are kept.
    Layout& layout(const arma::uvec& idx_dVa, const arma::uvec& idx_dVm, const arma::uvec& idx_dQ);
    // Makes the Jacobian J of the layout of these index vectors (built with
    // the admittances as the cache built them) its pinned reference.
    SparseLuStatus pin(const arma::uvec& idx_dVa, const arma::uvec& idx_dVm, const arma::uvec& idx_dQ,
                       const arma::sp_mat& J);

    // Takes branches (rows of the island) out of the admittances in place:
    // their Yf and Yt rows and their share of Ybus become what a build
    // without them gives (entries they alone made stay stored as zeros, so
    // every pattern, and with it every layout's analysis, is kept); and
    // puts them back exactly. Branches that the cache already leaves out
    // are skipped.
    void take_out(const std::vector<arma::uword>& branches);
    void put_back();
    bool patched() const { return !saved_.empty(); }

private:
    // Ybus's stored entry (i, j) summed afresh in the build's order, without
    // the branches marked in skip_.
    std::complex<double> ybus_entry(arma::uword i, arma::uword j) const;

    bool active_only_;
    SparseLuOptions lu_options_;
    arma::uword nbus_ = 0;
    // The inputs the admittances were built from; the virtual taps, the
    // branch ends (the left-out branches' at -1) and the bus shunts are the
    // admittances' own vtap_f, vtap_t, F, T and Yshunt_bus.
    arma::vec R_, X_, G_, B_, tap_module_, tap_angle_;
    arma::Col<int> active_;
    // The bus shunts' inputs: the shunts' admittances, statuses and buses, the base power.
    arma::cx_vec shunt_Y_;
    arma::Col<int> shunt_active_;
    arma::ivec shunt_bus_;
    uint64_t shunt_nbus_ = 0;
    double Sbase_ = 0.0;
    bool same_shunts(const NumericalCircuit& island) const;

    AdmittanceMatrices adm_;
    std::vector<std::unique_ptr<Layout>> layouts_;  // most recently used last

    std::vector<char> skip_;  // per branch: taken out
    std::vector<arma::uword> skipped_;
    // (matrix 0 Ybus / 1 Yf / 2 Yt, position, value before take_out)
    std::vector<std::tuple<int, arma::uword, std::complex<double>>> saved_;
};

// This thread's cache of the island's admittances, found by matches() or
// built (the least recently used of a few dropped).
PfIslandCache& thread_island_cache(const NumericalCircuit& island, bool active_only);

}  // namespace mivo
