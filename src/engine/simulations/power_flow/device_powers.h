#pragma once
// Powers of each generator, battery and shunt of a solved circuit: the one
// power per bus of the solution is split among the devices at the bus by
// their control modes and limits.

#include <utility>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo {

// Fills results.gen_p, gen_q, battery_p, battery_q (MW, MVAr) and shunt_q
// (MVAr) from results.V and results.Scalc (MVA: what each bus gives to its
// branches, its shunts' draw taken off) and Qcalc = Im(Scalc):
// voltage-controlling generators and batteries share their bus's reactive
// power in proportion to their ranges (at a bus whose summed range is empty
// or not finite, in equal parts of what exceeds their lower limits, or of
// the whole when a lower limit is not finite), beyond their limits when the
// flow put them there unless q_limits_enforced; droop generators follow their
// droop line; at slack buses (those nc marks and those of flow_slack, which
// the flow held as slack of islands without one) the active and reactive
// power left after the loads is shared in the same way; with
// distributed_slack, the active power a bus gives beyond its units' set
// points (at a bus nc marks slack: beyond 0) is their share of the slack,
// split among them in proportion to their usable nominal power (in equal
// parts when none has one); every other device keeps its set point;
// inactive devices get 0. A device at a bus outside the circuit, a
// flow_slack entry outside it or vectors of disagreeing sizes raise an error
// and leave results unchanged. links_in_bus_power says whether Scalc already
// holds what each bus sends into its HVDC links (the generalized formulation
// solves the links); when it does not (the links as set-point injections),
// the active power entering each link at its ends (results.Sf_hvdc,
// results.St_hvdc) is added to what the devices of those buses give.
void compute_device_powers(const NumericalCircuit& nc, const arma::vec& Qcalc, NumericPowerFlowResults& results,
                           bool q_limits_enforced = false, bool distributed_slack = false,
                           const arma::uvec& flow_slack = arma::uvec(), bool links_in_bus_power = true);

// At every masked bus with active generators or batteries and a finite
// range hi − lo above 1e-12, λ = (target − demand − Σlo) / (Σhi − Σlo), not
// clipped. Each active device at a masked bus gets lo + (hi − lo)·λ, or, at
// a bus whose range is empty or not finite, lo plus an equal part of
// target − demand − Σlo (an equal part of target − demand when Σlo is not
// finite); each active device elsewhere its value, each inactive device 0.
// Returns (generator values, battery values).
std::pair<arma::vec, arma::vec> aggregate_bus_controls(const arma::vec& target, const arma::vec& demand,
                                                       const arma::Col<int>& mask, const arma::ivec& gen_bus,
                                                       const arma::vec& gen_lo, const arma::vec& gen_hi,
                                                       const arma::Col<int>& gen_active, const arma::vec& gen_value,
                                                       const arma::ivec& bat_bus, const arma::vec& bat_lo,
                                                       const arma::vec& bat_hi, const arma::Col<int>& bat_active,
                                                       const arma::vec& bat_value);

}  // namespace mivo
