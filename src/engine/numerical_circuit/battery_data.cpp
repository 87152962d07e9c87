/*
 * Fills the storage columns beside the generator columns, with defaults for a new block or from a
 * parent for an island. The base constructor runs first either way and handles the generator part.
 */
#include "engine/numerical_circuit/battery_data.h"

#include "engine/numerical_circuit/block_rows.h"

namespace mivo {

BatteryData::BatteryData(uint64_t nelm, uint64_t nbus)
    : GeneratorData(nelm, nbus),
      enom(nelm, arma::fill::zeros),
      e_min(nelm, arma::fill::zeros),
      e_max(nelm, arma::fill::zeros),
      min_soc(nelm, arma::fill::zeros),
      max_soc(nelm, arma::fill::ones),
      soc_0(nelm, arma::fill::ones),
      discharge_efficiency(nelm, arma::fill::ones),
      charge_efficiency(nelm, arma::fill::ones),
      efficiency(nelm, arma::fill::ones) {}

// Row i of a storage column comes from parent row rows[i], so rows = {4, 1} puts parent row 4
// first, matching the order of the generator part.
BatteryData::BatteryData(const BatteryData& parent, const arma::uvec& rows, const arma::uvec& buses,
                         const arma::ivec& bus_map)
    : GeneratorData(parent, rows, buses, bus_map) {
    using block_rows::take;
    enom = take(parent.enom, rows);
    e_min = take(parent.e_min, rows);
    e_max = take(parent.e_max, rows);
    min_soc = take(parent.min_soc, rows);
    max_soc = take(parent.max_soc, rows);
    soc_0 = take(parent.soc_0, rows);
    discharge_efficiency = take(parent.discharge_efficiency, rows);
    charge_efficiency = take(parent.charge_efficiency, rows);
    efficiency = take(parent.efficiency, rows);
}

}  // namespace mivo
