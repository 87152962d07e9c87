#pragma once
// Per-generator tables of a curtailment snapshot (technology, country, code,
// aggregator and SRAP flags, generators of every bus) and the updates that
// keep the compiled circuit consistent after generator output changes.
// Grid tables follow the grid's generator list, one entry per list entry;
// compilation keeps one generator row per entry, so positions agree.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/curtailment/curtailment_options.h"

namespace mivo {

// "Other" for an empty entry; the aggregator labels for codes beginning
// (upper-cased) with AGG-CONV / AGG-RENEW; else the technology of the
// largest association value (first in key order on ties; "Other" when none
// exceeds -1); else tpe; else "Other".
std::deque<std::string> generator_technology_labels(const MultiCircuit& grid);
// The name of the country of the substation of the generator's bus; empty
// when the entry or any link is empty.
std::deque<std::string> generator_countries(const MultiCircuit& grid);
// The generator's code, empty for an empty entry.
std::deque<std::string> generator_codes(const MultiCircuit& grid);
// 1 when the code, upper-cased, begins with "AGG-".
arma::Col<int32_t> generator_aggregator_flags(const std::deque<std::string>& codes);
// 1 when srap_enabled holds at t and the label is not in non_curtailed_techs.
arma::Col<int32_t> generator_srap_eligible_flags(const MultiCircuit& grid, uint64_t t,
                                                 const std::deque<std::string>& labels,
                                                 const CurtailmentOptions& options);
// For every bus, its circuit generators in ascending order.
std::vector<std::vector<uint64_t>> generators_per_bus(const NumericalCircuit& nc);

// The tables of one snapshot, built together.
struct GeneratorTables {
    std::deque<std::string> technology;
    std::deque<std::string> country;
    std::deque<std::string> codes;
    arma::Col<int32_t> aggregator;
    arma::Col<int32_t> srap_eligible;
    std::vector<std::vector<uint64_t>> bus_generators;
};
GeneratorTables build_generator_tables(const MultiCircuit& grid, const NumericalCircuit& nc, uint64_t t,
                                       const CurtailmentOptions& options);

// active = |p| > 1e-9, per circuit generator.
void refresh_active_generators(NumericalCircuit& nc);
// Per bus, the power of the active, SRAP-eligible generators with p > 0.
void update_srap_available_power(NumericalCircuit& nc, const arma::Col<int32_t>& srap_eligible);
// (accepted, generation - load). Refused without change when the active
// load is 0 or less or the imbalance exceeds 10 % of it; otherwise every
// load's active power is scaled so that the active loads sum to the
// generation.
std::pair<bool, double> check_curtailment_balance(NumericalCircuit& nc, int32_t verbose);

}  // namespace mivo
