#pragma once
// Applying a contingency group to a compiled circuit.

#include <deque>
#include <memory>

#include <armadillo>

#include "engine/devices/contingency.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

// Applies the group's contingencies to nc through its status changes (so
// nc.set_contingencies_status(contingencies, true) takes them back exactly)
// and returns, per bus, the change of the active-power injection
// (generation minus consumption, MW) that the group makes: a generator or
// battery scaled to f changes its bus by (f - 1)·p, a load or shunt by
// -(f - 1)·P; a generator, battery, load or shunt switched out of (into)
// service changes its bus by minus (plus) its injection, only when its flag
// actually changes; an HVDC set point scaled from P to P' moves P - P' to its
// from bus and P' - P to its to bus. Unknown idtags are skipped; an empty
// entry throws std::invalid_argument and a bad position std::out_of_range,
// before anything changes.
arma::vec apply_contingency_group(NumericalCircuit& nc, const std::deque<std::shared_ptr<Contingency>>& contingencies);

}  // namespace mivo
