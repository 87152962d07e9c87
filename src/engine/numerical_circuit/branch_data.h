#pragma once
// Branch blocks of a numerical circuit, one row per branch:
//   BranchParentData  what every two-terminal element has (names, status,
//                     ratings, terminal buses, connectivity); base of the
//                     passive branch, HVDC and VSC blocks;
//   PassiveBranchData the impedances, connections, three-phase blocks and
//                     virtual taps of the AC branches;
//   ActiveBranchData  the tap and control data of the same branches, row for
//                     row with PassiveBranchData.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/zero_rows.h"
#include "utils/enumerations.h"

namespace mivo {

class BranchParentData {
public:
    BranchParentData(uint64_t nelm = 0, uint64_t nbus = 0);

    // The rows of parent (its branch part) at the positions rows, for an
    // island made of the parent buses `buses`; bus_map holds, per parent
    // bus, its island position or -1. F and T are renumbered through
    // bus_map, original_idx takes the parent rows, and the connectivity
    // matrices keep the selected rows and the island's bus columns.
    BranchParentData(const BranchParentData& parent, const arma::uvec& rows, const arma::uvec& buses,
                     const arma::ivec& bus_map);

    BranchParentData(const BranchParentData&) = default;
    BranchParentData(BranchParentData&&) = default;
    BranchParentData& operator=(const BranchParentData&) = default;
    BranchParentData& operator=(BranchParentData&&) = default;
    ~BranchParentData() = default;

    uint64_t nelm;
    uint64_t nbus;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::ivec dc;
    arma::Col<int> active;
    arma::vec rates;              // MVA
    arma::vec contingency_rates;  // MVA
    arma::vec protection_rates;   // MVA
    arma::ivec F;
    arma::ivec T;
    arma::vec mttf;
    arma::vec mttr;
    arma::Col<int> monitor_loading;
    arma::vec overload_cost;
    arma::uvec original_idx;
    std::vector<bool> reducible;
    arma::SpMat<int> C_branch_bus_f;  // nelm x nbus, (k, F[k]) = 1
    arma::SpMat<int> C_branch_bus_t;  // nelm x nbus, (k, T[k]) = 1

    // Row k joins buses f and t: F, T and original_idx of the row. The
    // connectivity matrices are built afterwards, for all rows at once, by
    // build_connectivity. std::out_of_range "SpMat::operator(): out of
    // bounds" when k, f or t is outside the block (nothing changes).
    void connect(uint64_t k, int64_t f, int64_t t);

    // Stores 1 at (elm, bus) of the from-side or to-side connectivity
    // matrix. std::out_of_range "SpMat::operator(): out of bounds" when elm
    // or bus is not below the matrix's row or column count (nothing changes).
    void set_C_branch_bus_f(uint64_t elm, uint64_t bus);
    void set_C_branch_bus_t(uint64_t elm, uint64_t bus);

    // Rebuilds both connectivity matrices (nelm x nbus) with (k, F[k]) and
    // (k, T[k]) for every row k flagged in rows (one flag per row).
    void build_connectivity(const std::vector<bool>& rows);

    // F[i] = bus_map[F[i]] and T[i] = bus_map[T[i]] for every row (negative
    // positions stay as they are) and rebuilds the connectivity matrices for
    // the rows that had entries. A position at or past the map's length
    // throws std::out_of_range before anything changes.
    void remap_buses(const arma::uvec& bus_map);

    // Rows whose monitor_loading is above 0, ascending.
    arma::uvec get_monitored_indices() const;
};

class PassiveBranchData : public BranchParentData {
public:
    PassiveBranchData(uint64_t nelm = 0, uint64_t nbus = 0);

    // Island slice (see BranchParentData), own columns copied row by row.
    PassiveBranchData(const PassiveBranchData& parent, const arma::uvec& rows, const arma::uvec& buses,
                      const arma::ivec& bus_map);

    PassiveBranchData(const PassiveBranchData&) = default;
    PassiveBranchData(PassiveBranchData&&) = default;
    PassiveBranchData& operator=(const PassiveBranchData&) = default;
    PassiveBranchData& operator=(PassiveBranchData&&) = default;
    ~PassiveBranchData() = default;

    // Sequence impedances and shunt admittances, p.u.
    arma::vec R, X, G, B;
    arma::vec R0, X0, G0, B0;
    arma::vec R2, X2, G2, B2;
    std::vector<WindingsConnection> conn;
    std::vector<WindingType> conn_f;
    std::vector<WindingType> conn_t;
    // Three-phase primitive blocks; row/column 0 neutral, 1..3 phases a..c
    // (zeros, and not stored, unless compiled with fill_three_phase).
    ZeroRows<arma::cx_mat44> Yff_3ph;
    ZeroRows<arma::cx_mat44> Yft_3ph;
    ZeroRows<arma::cx_mat44> Ytf_3ph;
    ZeroRows<arma::cx_mat44> Ytt_3ph;
    arma::ivec phase_0;  // neutral conductor present
    arma::ivec phase_a;
    arma::ivec phase_b;
    arma::ivec phase_c;
    arma::vec virtual_tap_t;
    arma::vec virtual_tap_f;
};

// Per-branch tables of a tap changer (module or angle per tap position),
// shared read-only with the grid device that owns them, so that a circuit
// stays valid after the grid is gone.
class TapTableSet {
public:
    using Table = std::shared_ptr<const arma::vec>;

    explicit TapTableSet(uint64_t size = 0) : size(size) {}

    uint64_t size;  // branch count of the block

    bool has(uint64_t k) const { return k < tables_.size() && tables_[k] != nullptr; }
    // The table of branch k; std::out_of_range when it has none.
    const arma::vec& get(uint64_t k) const;
    // Stores the table of branch k (an empty pointer removes the entry);
    // std::out_of_range when k is not below size.
    void set(uint64_t k, Table table);
    uint64_t count() const { return stored_; }

    // The tables of parent at the positions rows, keyed by position in rows
    // (a set of rows.n_elem branches); a row past the parent's end has none.
    TapTableSet(const TapTableSet& parent, const arma::uvec& rows);

private:
    // One slot per branch, allocated with the first table (most blocks have none).
    std::vector<Table> tables_;
    uint64_t stored_ = 0;
};

class ActiveBranchData {
public:
    ActiveBranchData(uint64_t nelm = 0, uint64_t nbus = 0);

    // The rows of parent at the positions rows (same selection as the
    // passive block); the tap tables keep the entries of the selected rows,
    // re-keyed by island row. tap_controlled_buses keeps the parent's bus
    // numbering. std::out_of_range for a row past the parent's end.
    ActiveBranchData(const ActiveBranchData& parent, const arma::uvec& rows, uint64_t nbus);

    ActiveBranchData(const ActiveBranchData&) = default;
    ActiveBranchData(ActiveBranchData&&) = default;
    ActiveBranchData& operator=(const ActiveBranchData&) = default;
    ActiveBranchData& operator=(ActiveBranchData&&) = default;
    ~ActiveBranchData() = default;

    uint64_t nelm;
    uint64_t nbus;
    arma::Col<int> is_controlled;
    arma::vec m_taps;
    arma::vec tau_taps;
    arma::vec tap_module;
    arma::vec tap_module_min;
    arma::vec tap_module_max;
    arma::vec tap_angle;  // rad
    arma::vec tap_angle_min;
    arma::vec tap_angle_max;
    std::vector<TapModuleControl> tap_module_control_mode;
    std::vector<TapPhaseControl> tap_phase_control_mode;
    arma::ivec tap_controlled_buses;  // -1 none
    arma::vec Pset;                   // p.u.
    arma::vec Qset;                   // p.u.
    arma::vec vset;                   // p.u.
    TapTableSet m_tap_arrays;
    TapTableSet tau_tap_arrays;
    bool any_pf_control;  // the circuit needs the generalized AC/DC formulation
};

}  // namespace mivo
