#pragma once
// Shunt block of a numerical circuit: shunts and controllable shunts, one row
// per device. Admittances as the power drawn at 1 p.u. voltage (MW, MVAr).

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/devices/device_fwd.h"
#include "engine/numerical_circuit/zero_rows.h"
#include "utils/enumerations.h"

namespace mivo {

class ShuntData {
public:
    ShuntData(uint64_t nelm = 0, uint64_t nbus = 0);

    // The rows of parent at the positions rows, for an island (bus_map: per
    // parent bus its island position or -1); bus_idx and the non-negative
    // controllable_bus_idx renumbered, original_idx the parent rows.
    // std::out_of_range for a row or bus outside the parent.
    ShuntData(const ShuntData& parent, const arma::uvec& rows, const arma::uvec& buses, const arma::ivec& bus_map);

    ShuntData(const ShuntData&) = default;
    ShuntData(ShuntData&&) = default;
    ShuntData& operator=(const ShuntData&) = default;
    ShuntData& operator=(ShuntData&&) = default;
    ~ShuntData() = default;

    uint64_t nelm;
    uint64_t nbus;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::Col<int> active;
    arma::Col<int> controllable;  // controllable shunt in Continuous mode
    std::vector<ShuntControlMode> control_mode;
    arma::cx_vec Y;  // G + jB
    arma::ivec step;
    std::vector<std::vector<double>> g_steps;
    std::vector<std::vector<double>> b_steps;
    ZeroRows<arma::cx_mat44> Y3;
    ZeroRows<arma::cx_mat44> Y3_delta;
    arma::vec qmin;
    arma::vec qmax;
    arma::vec q_share;
    arma::vec Vmin;  // p.u.
    arma::vec Vmax;  // p.u.
    arma::vec cost;
    arma::vec mttf;
    arma::vec mttr;
    arma::ivec bus_idx;               // -1 none
    arma::ivec controllable_bus_idx;  // -1 none
    arma::uvec original_idx;
    arma::vec vset;  // p.u.

    // Y3 (and Y3_delta for a delta connection) of row r from the shunt's
    // per-phase series at t_idx, each value multiplied by scale. When the
    // three phases are all zero each takes Y of the row (already scaled) / 3.
    void fill_three_phase_row(uint64_t r, const ShuntParent& shunt, uint64_t t_idx, double scale = 1.0);
};

}  // namespace mivo
