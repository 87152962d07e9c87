#pragma once
// Names of the devices of a compiled circuit or island for log entries: the
// names compiled into it, else those of the grid it was compiled from (a
// circuit compiled without names, as the time series compile theirs), else
// the position in the circuit.

#include <string>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

class DeviceNames {
public:
    explicit DeviceNames(const MultiCircuit* grid = nullptr) : grid_(grid) {}

    std::string bus(const NumericalCircuit& c, arma::uword b) const;
    std::string branch(const NumericalCircuit& c, arma::uword k) const;
    // The device class of branch row k: its kind in the grid, else "Branch".
    std::string branch_class(const NumericalCircuit& c, arma::uword k) const;
    // Row k of a voltage-controlling block of c, numbered as
    // for_each_voltage_control numbers them (0 generators, 1 batteries,
    // 2 shunts: the shunts, then the controllable shunts).
    std::string voltage_controller(const NumericalCircuit& c, int block, arma::uword k) const;

private:
    const MultiCircuit* grid_;
};

}  // namespace mivo
