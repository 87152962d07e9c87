#pragma once
// Generator block of a numerical circuit: one row per generator. Powers in
// MW and MVAr as on the devices.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <armadillo>

#include "utils/enumerations.h"

namespace mivo {

class GeneratorData {
public:
    GeneratorData(uint64_t nelm = 0, uint64_t nbus = 0);

    // The rows of parent at the positions rows, for an island made of the
    // parent buses `buses` (bus_map: per parent bus its island position or
    // -1). bus_idx and the non-negative controllable_bus_idx are renumbered
    // through bus_map, original_idx takes the parent rows; name_to_idx and
    // is_at_dc_bus start as constructed. std::out_of_range for a row or bus
    // position outside the parent.
    GeneratorData(const GeneratorData& parent, const arma::uvec& rows, const arma::uvec& buses,
                  const arma::ivec& bus_map);

    GeneratorData(const GeneratorData&) = default;
    GeneratorData(GeneratorData&&) = default;
    GeneratorData& operator=(const GeneratorData&) = default;
    GeneratorData& operator=(GeneratorData&&) = default;
    ~GeneratorData() = default;

    uint64_t nelm;
    uint64_t nbus;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::Col<int> controllable;
    arma::vec installed_p;  // MVA
    arma::Col<int> active;
    arma::vec p;
    arma::vec q;
    arma::vec v;  // p.u.
    arma::vec qmin;
    arma::vec qmax;
    arma::vec snom;  // MVA
    arma::vec q_share;
    std::vector<GeneratorControlMode> control_mode;
    arma::vec k_droop;
    arma::vec dead_band;
    arma::vec mttf;
    arma::vec mttr;
    arma::ivec bus_idx;               // -1 none
    arma::ivec controllable_bus_idx;  // -1 none
    arma::vec r0, r1, r2;
    arma::vec x0, x1, x2;
    arma::Col<int> dispatchable;
    arma::Col<int> must_run;
    arma::Col<int> expansion_candidate;
    arma::vec pmax;
    arma::vec pmin;
    arma::vec cost_1;
    arma::vec cost_0;
    arma::vec cost_2;
    arma::vec startup_cost;
    arma::vec shutdown_cost;
    arma::vec availability;
    arma::vec ramp_up;
    arma::vec ramp_down;
    arma::vec min_time_up;
    arma::vec min_time_down;
    arma::vec shift_key;
    arma::Col<int> enabled;
    arma::vec expansion_rate;  // percent per elapsed time
    arma::vec capex;
    arma::uvec original_idx;
    std::map<std::string, int> name_to_idx;
    arma::Col<int> is_at_dc_bus;

    // bus_idx[i] = bus_map[bus_idx[i]] and the same for controllable_bus_idx,
    // for every non-negative entry. A position at or past the map's length
    // throws std::out_of_range before anything changes.
    void remap_buses(const arma::uvec& bus_map);
};

}  // namespace mivo
