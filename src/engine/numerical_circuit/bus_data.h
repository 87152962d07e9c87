#pragma once
// Bus block of a numerical circuit: one row per bus, held column-wise.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "utils/enumerations.h"

namespace mivo {

class BusData {
public:
    // nbus rows with the construction values: active 1, angle limits
    // -3.14 / 3.14, no bus type (0), every control flag false, original_idx
    // 0 .. nbus-1, everything else 0.
    explicit BusData(uint64_t nbus = 0);

    // The rows of parent at the given positions, in their order;
    // original_idx takes the parent positions. A position at or past the
    // parent's bus count throws std::out_of_range.
    BusData(const BusData& parent, const arma::uvec& buses);

    BusData(const BusData&) = default;
    BusData(BusData&&) = default;
    BusData& operator=(const BusData&) = default;
    BusData& operator=(BusData&&) = default;
    ~BusData() = default;

    uint64_t nbus;
    std::vector<std::string> idtag;
    std::vector<std::string> names;
    arma::Col<int> active;
    arma::cx_vec Vbus;  // starting voltage, p.u.
    arma::vec Vmin;     // p.u.
    arma::vec Vmax;     // p.u.
    arma::vec Vnom;     // kV
    arma::vec cost_v;
    arma::vec angle_min;  // rad
    arma::vec angle_max;  // rad
    arma::vec cost_a;
    std::vector<BusMode> bus_types;  // 0 until compiled: no type yet
    std::vector<bool> is_p_controlled;
    std::vector<bool> is_q_controlled;
    std::vector<bool> is_va_controlled;
    std::vector<bool> is_vm_controlled;
    arma::vec installed_power;       // MVA
    arma::vec srap_available_power;  // MW
    arma::ivec is_dc;
    arma::ivec areas;        // position in the grid's areas, -1 none
    arma::ivec substations;  // position in the grid's substations, -1 none
    arma::vec q_shared_total;
    arma::vec q_fixed;
    arma::vec ii_fixed;
    arma::vec b_fixed;
    arma::uvec original_idx;

    // Slack pattern at bus i: type Slack, Vm and Va given, P and Q free.
    // std::out_of_range when i is not a bus of the block (nothing changes).
    void set_bus_as_slack(uint64_t i);

    // Vm no longer given at bus i (std::out_of_range past the end).
    void clear_vm_controlled(uint64_t i);
};

}  // namespace mivo
