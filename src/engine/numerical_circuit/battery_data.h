#pragma once
// Battery block of a numerical circuit: the generator columns plus the
// storage columns (energies in MWh).

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/generator_data.h"

namespace mivo {

class BatteryData : public GeneratorData {
public:
    BatteryData(uint64_t nelm = 0, uint64_t nbus = 0);

    // Island slice: the generator part as GeneratorData's slice, the storage
    // columns copied row by row.
    BatteryData(const BatteryData& parent, const arma::uvec& rows, const arma::uvec& buses,
                const arma::ivec& bus_map);

    BatteryData(const BatteryData&) = default;
    BatteryData(BatteryData&&) = default;
    BatteryData& operator=(const BatteryData&) = default;
    BatteryData& operator=(BatteryData&&) = default;
    ~BatteryData() = default;

    arma::vec enom;   // MWh
    arma::vec e_min;  // MWh
    arma::vec e_max;  // MWh
    arma::vec min_soc;
    arma::vec max_soc;
    arma::vec soc_0;
    arma::vec discharge_efficiency;
    arma::vec charge_efficiency;
    arma::vec efficiency;
};

}  // namespace mivo
