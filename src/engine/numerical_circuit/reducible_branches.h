#pragma once
// Merging of the buses joined by reducible branches (switches and branches
// without impedance): NumericalCircuit::process_reducible_branches.

#include "engine/numerical_circuit/bus_data.h"

namespace mivo {

// Control class of bus b from its four control flags, highest first:
// 6 Vm and Va given, 5 Va only, 4 Vm without Q (PV-like), 3 Vm and Q
// (PQV-like), 2 only P, 1 anything else.
int bus_control_class(const BusData& bus_data, arma::uword b);

}  // namespace mivo
